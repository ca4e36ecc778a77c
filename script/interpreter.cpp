#include "script/interpreter.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

bool ReadToken(const std::string&, int&, std::string&) { return false; }
void RunScript(Program&, const std::string&) {}

}  // namespace mivex
