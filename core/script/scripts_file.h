// The scripts file: finding, reading, saving, the save question and the script list.
#pragma once

namespace mivex {

class Program;

void SetDefaultScriptsPath(Program& program);
void ReadScriptsFile(Program& program);
void WriteScriptsFile(Program& program);
// buttons: MB_YESNO or MB_YESNOCANCEL. Returns IDYES, IDNO or IDCANCEL.
int AskSaveScripts(Program& program, int buttons);
void FillScriptList(Program& program);

}  // namespace mivex
