/*
 * The clear and build calls leave the shared state as it is and the tests answer false, so no name
 * counts as skipped through these functions.
 */
#include "engine/skip_lists.h"

// Placeholder until this unit is written.
namespace mivex {

void ClearSkipLists(SharedState&) {}
void BuildSkipLists(SharedState&, std::string_view, std::string_view, std::string_view) {}
bool IsTempOrBackup(std::string_view) { return false; }
bool MatchesSkipType(const SharedState&, std::string_view) { return false; }
bool MatchesSkipFile(const SharedState&, std::string_view) { return false; }
bool MatchesSkipDir(const SharedState&, std::string_view) { return false; }

}  // namespace mivex
