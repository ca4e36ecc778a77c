#include "script/volume_check.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

std::string SoughtLabel(const std::string& argument) { return argument; }
void CheckVolume(Program&, const std::string&) {}

}  // namespace mivex
