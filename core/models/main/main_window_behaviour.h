// The main window's handlers and the routines that keep it in line with the activity.
#pragma once

#include <cstdint>
#include <string>

namespace mivex {

class Program;

// Sets the change and click handlers of the main window's controls.
void WireMainWindow(Program& program);

void SetControlStates(Program& program);
void StartOperation(Program& program, int16_t activity, std::string* sourceDir,
                    std::string* destDir);
void FinishOperation(Program& program);
void ShowIdleStatus(Program& program);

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
