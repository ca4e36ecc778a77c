/*
 * Gives the main window's hooks empty bodies, so each call returns at once, leaving the Program
 * unchanged and, in StartOperation, the number and both string pointers unread.
 */
#include "ui/main/main_window_behaviour.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void WireMainWindow(Program&) {}
void SetControlStates(Program&) {}
void StartOperation(Program&, int16_t, std::string*, std::string*) {}
void FinishOperation(Program&) {}
void ShowIdleStatus(Program&) {}
void OnCopyClick(Program&) {}
void OnMoveClick(Program&) {}
void OnCancelClick(Program&) {}
void OnExecute(Program&) {}
void OnEditClick(Program&) {}
void OnHelp(Program&) {}
void OnAboutClick(Program&) {}
void OnUpdateClick(Program&) {}
void OnSourceDriveChange(Program&) {}
void OnDestDriveChange(Program&) {}

}  // namespace mivex
