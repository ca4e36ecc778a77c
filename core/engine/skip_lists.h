// The skip lists of ignored file types, file names and directories, and their tests.
#pragma once

#include <string_view>

#include "base/shared_state.h"

namespace mivex {

void ClearSkipLists(SharedState& state);
void BuildSkipLists(SharedState& state, std::string_view typesText, std::string_view filesText,
                    std::string_view dirsText);

// The built-in rule: name ends with ".TMP" or ".BAK" (the caller checks chkSkip).
bool IsTempOrBackup(std::string_view name);
bool MatchesSkipType(const SharedState& state, std::string_view name);
bool MatchesSkipFile(const SharedState& state, std::string_view name);
// Whether a file of this name is ignored whatever it holds: temporary and backup files
// when skipTempFiles (chkSkip) is set, and the types and files the script named.
bool IgnoredByName(const SharedState& state, bool skipTempFiles, std::string_view name);
// directoryWithBackslash ends with "\".
bool MatchesSkipDir(const SharedState& state, std::string_view directoryWithBackslash);

}  // namespace mivex
