// The main window's handlers.
#pragma once

#include <string>

#include "core/models/main/main_window_states.h"

namespace mivex {

class Program;

// Sets the change and click handlers of the main window's controls.
void WireMainWindow(Program& program);

// The handlers, callable as a click would call them.
void OnCopyClick(Program& program);
void OnMoveClick(Program& program);
void OnCancelClick(Program& program);
void OnExecute(Program& program);  // cmdExecute, and Enter in cboScripts
void OnEditClick(Program& program);
void OnHelp(Program& program);  // cmdHelp
// F1 in any window: the topic of the focused control's help context, else the window's
// own section of the guide (section), else the contents.
void OnHelpKey(Program& program, int helpContext, const std::string& section = {});
void OnAboutClick(Program& program);
// The main window's close box, Alt+F4, and the session's end (SIGTERM, SIGHUP): running
// work is cancelled as Cancel does and the program closes when it has stopped; unsaved
// scripts are offered for saving first (Cancel there keeps the program open).
void OnMainCloseRequest(Program& program);
// Whether a Copy, Move or script runs (the editor alone does not count).
bool WorkRunning(const Program& program);
// Closes the program when a close came while work ran and the work has now stopped.
void CloseIfRequested(Program& program);
void OnUpdateClick(Program& program);
void OnSourceDriveChange(Program& program);
void OnDestDriveChange(Program& program);

}  // namespace mivex
