// The main window's event handlers: Copy, Move, Execute, Cancel, Edit, Help, About,
// Exit, the Update box, the drive and directory lists and the file specification.
#include "core/models/main/main_window_behaviour.h"

#include "core/engine/file_errors.h"
#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/engine/transfer.h"
#include "core/log/log_file.h"
#include "core/models/editor/editor_behaviour.h"
#include "core/models/help.h"
#include "core/program.h"
#include "core/script/interpreter.h"
#include "core/script/scripts_file.h"
#include "core/start_up.h"

namespace mivex {

namespace {

// A face may deliver a click that was queued before the controls were disabled;
// such a click must not start a second operation inside the running one. The
// editor's activity does not count: the main window stays usable beside it.
bool OperationRunning(const SharedState& state) {
  return state.appState != APP_STATE_IDLE && state.appState != APP_STATE_EDIT;
}

void RunTransfer(Program& program, int16_t activity) {
  if (OperationRunning(program.state)) return;
  // An interactive transfer never uses the skip lists a script built.
  ClearSkipLists(program.state);
  const TransferJob job = StartOperation(program, activity);
  TransferDirectory(program, job);
  FinishOperation(program);
  CloseIfRequested(program);
}

void OnDriveChange(Program& program, DriveList& drives, DirList& directories) {
  ErrorCode error = directories.SetPath(std::string(1, drives.drive()) + ":");
  if (error == ERR_NONE) return;
  ReportFileError(program, error);
  // The directory list has not moved: show its drive again.
  drives.SetDrive(directories.path());
}

}  // namespace

void WireMainWindow(Program& program) {
  MainWindow& main = program.main;
  Program* p = &program;

  main.cmdCopy.onClick = [p] { OnCopyClick(*p); };
  main.cmdMove.onClick = [p] { OnMoveClick(*p); };
  main.cmdExecute.onClick = [p] { OnExecute(*p); };
  main.cboScripts.onKeyEnter = [p] { OnExecute(*p); };
  main.cboScripts.onChange = [p] { SetControlStates(*p); };
  main.cmdEdit.onClick = [p] { OnEditClick(*p); };
  main.cmdCancel.onClick = [p] { OnCancelClick(*p); };
  main.cmdHelp.onClick = [p] { OnHelp(*p); };
  main.cmdAbout.onClick = [p] { OnAboutClick(*p); };
  // Exit and the close box are one road out: unsaved scripts are offered for saving first.
  main.cmdExit.onClick = [p] { OnMainCloseRequest(*p); };
  main.onCloseRequest = [p] { OnMainCloseRequest(*p); };
  main.onHelp = [p](int context) { OnHelpKey(*p, context); };

  main.chkLog.onChange = [p] { OnLogToggled(*p); };
  // Ask stays usable while work runs: the running job follows the box, and the box
  // follows a Cancel answer that switched asking off.
  main.chkAsk.onChange = [p] { p->job.ask = p->main.chkAsk.value(); };
  program.onAskingStopped = [p] { p->main.chkAsk.SetValue(false); };
  main.chkUpdate.onChange = [p] { OnUpdateClick(*p); };

  main.drvSource.onChange = [p] { OnSourceDriveChange(*p); };
  main.drvDest.onChange = [p] { OnDestDriveChange(*p); };
  main.dirSource.onChange = [p] { SetControlStates(*p); };
  main.dirDest.onChange = [p] { SetControlStates(*p); };
  main.dirSource.onOpenError = [p](ErrorCode error) { ReportFileError(*p, error); };
  main.dirDest.onOpenError = [p](ErrorCode error) { ReportFileError(*p, error); };

  TextBox& filespec = main.txtFilespec;
  filespec.onGotFocus = [&filespec] { filespec.SetSelection(0, filespec.text().size()); };
  // Typing alone does not update the buttons; leaving the box does.
  filespec.onLostFocus = [p] { SetControlStates(*p); };
}

void OnCopyClick(Program& program) {
  RunTransfer(program, APP_STATE_COPY);
}

void OnMoveClick(Program& program) {
  RunTransfer(program, APP_STATE_MOVE);
}

void OnExecute(Program& program) {
  SharedState& state = program.state;
  if (OperationRunning(state)) return;
  program.ui.SetBusyPointer(true);
  // The script runs on the editor's text as it stands, saved or not.
  program.editor.Hide();
  std::string name = program.main.cboScripts.text();
  // The controls keep their state until the interpreter first runs the enabling update.
  state.prevAppState = state.appState;
  state.appState = APP_STATE_SCRIPT;
  BeginRunSummary(program);
  RunScript(program, name);
  if (state.appState == APP_STATE_TERMINATE) {
    EndProgram(program);
    return;
  }
  FinishOperation(program);
  program.main.cboScripts.SetFocus();
  CloseIfRequested(program);
}

void OnCancelClick(Program& program) {
  SharedState& state = program.state;
  state.prevAppState = state.appState;
  state.appState = APP_STATE_IDLE;  // the running work stops at its next check
  NoteCancelled(program);
  WriteLogLine(program, "Operation cancelled by user");
  SetControlStates(program);
}

void OnMainCloseRequest(Program& program) {
  if (program.ended) return;
  if (OperationRunning(program.state)) {
    if (program.closeRequested) return;  // cancelled already; the work is stopping
    program.closeRequested = true;
    OnCancelClick(program);
    return;
  }
  program.closeRequested = false;
  if (AskSaveScripts(program, MB_YESNOCANCEL) == IDCANCEL) return;
  ShutDown(program);
}

bool WorkRunning(const Program& program) {
  return OperationRunning(program.state);
}

void CloseIfRequested(Program& program) {
  if (!program.closeRequested || OperationRunning(program.state)) return;
  OnMainCloseRequest(program);
}

void OnEditClick(Program& program) {
  // The enabling update is not run: the main window stays usable beside the editor.
  program.state.appState = APP_STATE_EDIT;
  program.editor.Activate();
  SetEditMenus(program);
}

void OnHelp(Program& program) {
  ShowHelpContents(program);
}

void OnHelpKey(Program& program, int helpContext, const std::string& section) {
  if (helpContext == 0 && !section.empty()) {
    ShowHelpSection(program, section);
  } else if (helpContext == 0) {
    ShowHelpContents(program);
  } else {
    program.ui.ShowHelpTopic(program.state.helpFilePath, helpContext);
  }
}

void OnAboutClick(Program& program) {
  ShowAboutBox(program);
}

void OnUpdateClick(Program& program) {
  // Only Move follows at once; the full rule waits for the next enabling update.
  program.main.cmdMove.SetEnabled(!program.main.chkUpdate.value());
}

void OnSourceDriveChange(Program& program) {
  OnDriveChange(program, program.main.drvSource, program.main.dirSource);
}

void OnDestDriveChange(Program& program) {
  OnDriveChange(program, program.main.drvDest, program.main.dirDest);
}

}  // namespace mivex
