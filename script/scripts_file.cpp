#include "script/scripts_file.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void SetDefaultScriptsPath(Program&) {}
void ReadScriptsFile(Program&) {}
void WriteScriptsFile(Program&) {}
int AskSaveScripts(Program&, int) { return IDYES; }
void FillScriptList(Program&) {}

}  // namespace mivex
