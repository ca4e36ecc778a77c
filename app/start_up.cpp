#include "app/start_up.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void SetDefaultLogPath(Program&) {}
void StartUp(Program&) {}
void ShutDown(Program&) {}
void EndProgram(Program&) {}

}  // namespace mivex
