/*
 * Starts the program and ends it. Start-up takes the instance lock before anything else, so a
 * refused copy leaves without touching windows or files; then come the help path, the first
 * directories, the window, the command line and the editor. A start-up script runs last, once the
 * state is idle and the controls are set. The ways out share program.ended, which makes a second
 * call to end the program return at once.
 */
#include "core/start_up.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "core/command_line.h"
#include "core/log/log_file.h"
#include "core/models/editor/editor_behaviour.h"
#include "core/models/help.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"

namespace mivex {

namespace {

constexpr char kSecondInstanceMessage[] =
    "Only one copy of this application may be run at a time. Please context switch to the "
    "original instance of mivex and work from there.";

// The program's directory is a drive path, or a host path where no drive covers it.
std::string InDirectory(const std::string& directory, std::string_view name) {
  // A host path is joined with a slash, and one already at the end is not doubled: "/" gives
  // "/name", "/opt/x" gives "/opt/x/name".
  if (!directory.empty() && directory[0] == '/') {
    return (directory.back() == '/' ? directory : directory + "/") + std::string(name);
  }
  return text::WithBackslash(directory) + std::string(name);
}

// A help file beside the executable wins, provided it is not a directory. The path in the data
// directory is returned without a look at whether the file exists.
std::string HelpFilePath(Program& program) {
  std::string besideExecutable = InDirectory(program.system.ExecutableDirectory(), HELP_FILE_NAME);
  unsigned attributes = 0;
  if (program.fs.GetAttributes(besideExecutable, &attributes) == ERR_NONE &&
      (attributes & ATTR_DIRECTORY) == 0) {
    return besideExecutable;
  }
  return InDirectory(program.system.DataDirectory(), HELP_FILE_NAME);
}

// A refused path leaves both lists as they were. The drive is taken from the path the list now
// reports, and a path without a drive letter leaves the drive list alone.
void SetInitialDirectory(DirList& directory, DriveList& drive, const std::string& path) {
  if (directory.SetPath(path) != ERR_NONE) return;
  const std::string& now = directory.path();
  if (now.size() >= 2 && now[1] == ':') drive.SetDrive(now);
}

// The name must equal a list entry exactly, letter case included, and the first match is run.
void RunStartUpScript(Program& program) {
  const std::string& name = program.state.autoexecScript;
  const std::vector<std::string>& entries = program.main.cboScripts.items();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] != name) continue;
    program.main.cboScripts.SetListIndex(static_cast<int>(i));
    OnExecute(program);
    // Execute ends the program itself after TERMINATE; this only makes sure of it.
    if (program.state.appState == APP_STATE_TERMINATE && !program.ended) EndProgram(program);
    return;
  }
  // An unattended run must not report success when its script never ran.
  program.outcome.errorReported = true;
  program.ui.MessageBox(
      "Script " + name + " not found." + LF + "Script execution has been abandoned.",
      MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
}

}  // namespace

void SetDefaultLogPath(Program& program) {
  program.state.logFilePath = InDirectory(program.system.ProgramDirectory(), LOG_FILE_NAME);
}

void StartUp(Program& program) {
  SharedState& state = program.state;
  MainWindow& main = program.main;

  std::string lockProblem;
  switch (program.system.AcquireInstanceLock(&lockProblem)) {
    case System::InstanceLock::kTaken:
      break;
    case System::InstanceLock::kHeldByAnother:
      program.ui.MessageBox(kSecondInstanceMessage, MB_OK | MB_ICONINFORMATION, PROGRAM_TITLE);
      // Set before the face is told to end, so that any later ShutDown or EndProgram does nothing.
      program.ended = true;
      program.ui.EndProgram(EXIT_SECOND_INSTANCE);
      return;
    case System::InstanceLock::kUnavailable:
      // Without the lock another copy could be at work on the same files unseen.
      program.outcome.errorReported = true;
      program.ui.MessageBox(
          "The lock that keeps a second copy of mivex from running could not "
          "be made:\n" +
              lockProblem + "\nmivex has not started.",
          MB_OK | MB_ICONSTOP, PROGRAM_TITLE);
      program.ended = true;
      program.ui.EndProgram(EXIT_ERROR_REPORTED);
      return;
  }

  state.helpFilePath = HelpFilePath(program);

  std::string current = program.system.CurrentDirectory();
  SetInitialDirectory(main.dirSource, main.drvSource, current);
  SetInitialDirectory(main.dirDest, main.drvDest, current);

  // Centred across, with a ninth of the spare height above: a screen of 11520 twips and a client
  // height of 7200 give 480.
  main.Move((program.ui.ScreenWidthTwips() - main.clientWidth()) / 2,
            (program.ui.ScreenHeightTwips() - main.clientHeight()) / 9);
  main.Show();

  ParseCommandLine(program, program.commandLineTail);
  LoadEditor(program);
  // Comes after the command line is read, so a log path set by then stands.
  if (state.logFilePath.empty()) SetDefaultLogPath(program);

  if (state.logOnStart) {
    state.logState =
        state.logState == LOG_STATE_APPEND ? LOG_STATE_CMDLINE_APPEND : LOG_STATE_CMDLINE_NEW;
    main.chkLog.SetValue(true);
  }

  state.prevAppState = APP_STATE_IDLE;
  state.appState = APP_STATE_IDLE;
  SetControlStates(program);
  // Reading the scripts put the focus on Cancel meanwhile: it starts where the tab
  // order does.
  if (state.focusOnScript) {
    main.cboScripts.SetFocus();
  } else {
    main.FocusFirst();
  }

  if (!state.autoexecScript.empty()) RunStartUpScript(program);
}

void ShutDown(Program& program) {
  if (program.ended) return;
  // A failed stop line is shown to the user but does not keep the program from ending.
  if (program.main.chkLog.value() && WriteStopLineAndClose(program, "by program") != ERR_NONE) {
    ShowLogWriteError(program);
  }
  EndProgram(program);
}

void EndProgram(Program& program) {
  if (program.ended) return;
  // A script that ends the program (TERMINATE) ends its run here.
  EndRunSummary(program);
  CloseLog(program);
  QuitHelp(program);
  program.ended = true;
  program.ui.EndProgram(program.ExitStatus());
}

}  // namespace mivex
