// Start-up and the roads out of the program.
#pragma once

namespace mivex {

class Program;

void SetDefaultLogPath(Program& program);
// The main window's load. Returns false when the program ends during start-up.
void StartUp(Program& program);
// The Exit button and the main window's close: "by program" line, files closed, help quit, end.
void ShutDown(Program& program);
// Closes all files and quits help, then ends: after TERMINATE and from the editor's close.
void EndProgram(Program& program);

}  // namespace mivex
