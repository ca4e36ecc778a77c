#include "engine/file_errors.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

std::string FileErrorText(const SharedState&, int) { return {}; }
std::string ActivityName(int16_t) { return {}; }
void ReportFileError(Program&, int) {}

}  // namespace mivex
