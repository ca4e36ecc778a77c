/*
 * Keeps the main window's controls in step with the current activity, and brackets a transfer with
 * a start and a finish. StartOperation records the activity, disables the input controls and
 * copies the user's choices into a job; FinishOperation returns to idle and enables them again.
 * Both go through SetControlStates, which reads appState for what to enable and prevAppState for
 * where the focus goes, so both must be set before it is called.
 */
#include "core/models/main/main_window_states.h"

#include "base/text.h"
#include "core/log/log_file.h"
#include "core/program.h"

namespace mivex {

namespace {

// The controls that take no input while work runs (Log and Ask stay usable).
void SetIdleControlsEnabled(MainWindow& main, bool enabled) {
  Control* controls[] = {&main.cmdAbout,   &main.cmdExit,     &main.cmdEdit,    &main.cmdHelp,
                         &main.cboScripts, &main.drvSource,   &main.dirSource,  &main.drvDest,
                         &main.dirDest,    &main.txtFilespec, &main.chkSubdirs, &main.chkUpdate,
                         &main.chkSkip};
  for (Control* control : controls) control->SetEnabled(enabled);
}

bool IsScriptOrEdit(int16_t activity) {
  return activity == APP_STATE_SCRIPT || activity == APP_STATE_SCRIPT_MOVE ||
         activity == APP_STATE_EDIT;
}

}  // namespace

void SetControlStates(Program& program) {
  MainWindow& main = program.main;
  SharedState& state = program.state;
  bool idle = state.appState == APP_STATE_IDLE;

  // The file system is asked to compare the two directories only when the program is idle and
  // there is a file specification.
  bool canTransfer = idle && !main.txtFilespec.text().empty() &&
                     !SameDirectory(program.fs, main.dirSource.path(), main.dirDest.path());
  main.cmdCopy.SetEnabled(canTransfer);
  main.cmdMove.SetEnabled(canTransfer && !main.chkUpdate.value());

  main.cmdExecute.SetEnabled(idle && !main.cboScripts.text().empty());

  main.cmdCancel.SetEnabled(!idle);
  SetIdleControlsEnabled(main, idle);

  // Must follow the enabling above, since it asks which controls are enabled. After a Move,
  // prevAppState is APP_STATE_MOVE, so Move gets the focus back unless it is now disabled.
  if (main.cmdCancel.enabled()) {
    main.cmdCancel.SetFocus();
  } else if (state.prevAppState == APP_STATE_COPY && main.cmdCopy.enabled()) {
    main.cmdCopy.SetFocus();
  } else if (state.prevAppState == APP_STATE_MOVE && main.cmdMove.enabled()) {
    main.cmdMove.SetFocus();
  } else if (IsScriptOrEdit(state.prevAppState) && main.cboScripts.enabled()) {
    main.cboScripts.SetFocus();
  }

  // Used up here, so that a later update, say after a directory change, does not pull the focus
  // back.
  state.prevAppState = APP_STATE_IDLE;
  ShowIdleStatus(program);
  // Between runs no directory of a drive stays open: its disk can be unmounted.
  if (idle) program.fs.ReleaseDirectories();
}

void ShowIdleStatus(Program& program) {
  MainWindow& main = program.main;
  const SharedState& state = program.state;
  if (state.appState == APP_STATE_IDLE) {
    main.lblSource.SetCaption("Log file:");
    // A long path loses its beginning, so the file name at its end stays in view.
    main.lblSourceFile.SetCaption(text::RightChars(
        text::WithDriveLower(PathAsOnDisk(program.fs, state.logFilePath)), STATUS_PATH_WIDTH));
    main.lblDest.SetCaption("Script file:");
    main.lblDestFile.SetCaption(text::RightChars(
        text::WithDriveLower(PathAsOnDisk(program.fs, state.scriptsFilePath)), STATUS_PATH_WIDTH));
  } else {
    main.lblSource.SetCaption("");
    main.lblSourceFile.SetCaption("");
    main.lblDest.SetCaption("");
    main.lblDestFile.SetCaption("");
  }
  LogStatusLines(program);
}

TransferJob StartOperation(Program& program, int16_t activity) {
  program.ui.SetBusyPointer(true);
  program.state.prevAppState = activity;
  program.state.appState = activity;
  // Disables the input controls before the choices are read from them below.
  SetControlStates(program);
  TransferJob job;
  job.sourceDir = text::WithBackslash(program.main.dirSource.path());
  job.destDir = text::WithBackslash(program.main.dirDest.path());
  job.options = JobOptionsOf(program.main);
  return job;
}

JobOptions JobOptionsOf(const MainWindow& main) {
  JobOptions options;
  options.filespec = main.txtFilespec.text();
  options.subdirectories = main.chkSubdirs.value();
  options.ask = main.chkAsk.value();
  options.updateOnly = main.chkUpdate.value();
  options.skipTemporary = main.chkSkip.value();
  return options;
}

void FinishOperation(Program& program) {
  MainWindow& main = program.main;
  // After Cancel, appState is already idle, so the focus stays where OnCancelClick's update put
  // it.
  program.state.prevAppState = program.state.appState;
  program.state.appState = APP_STATE_IDLE;
  main.lblScripts.SetCaption("Scri&pts:");
  main.lblScripts.Repaint();
  // Both lists are refreshed before the enabling update, which compares their paths and then
  // releases the open directories.
  main.dirDest.Refresh();
  main.dirSource.Refresh();
  SetControlStates(program);
  program.ui.SetBusyPointer(false);
  EndRunSummary(program);
}

}  // namespace mivex
