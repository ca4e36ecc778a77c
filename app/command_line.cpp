#include "app/command_line.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

std::string BuildCommandLineTail(const std::vector<std::string>&) { return {}; }
void ParseCommandLine(Program&, const std::string&) {}

}  // namespace mivex
