/*
 * Carries out script commands on the main window, the shared state and the log. COPY and MOVE need
 * two calls: PrepareTransfer first puts the file specification and both directories into the
 * window, then ExecuteCommand starts the transfer. Other commands mostly leave settings behind for
 * later ones. An error goes back as a return code, which stops the run, while Cancel at a PROMPT
 * stops it by setting the idle state.
 */
#include "script/commands.h"

#include <string>

#include "app/program.h"
#include "app/text.h"
#include "engine/skip_lists.h"
#include "engine/transfer.h"
#include "log/log_file.h"
#include "script/volume_check.h"
#include "ui/main/main_window_behaviour.h"

namespace mivex {

namespace {

constexpr char kCancelledLine[] = "Operation cancelled by user";
constexpr char kScriptsCaption[] = "Scri&pts:";

// A directory command: the list must report exactly the path the script gave,
// then the drive list follows it (the list keeps the path as that drive's current one).
ErrorCode SetDirectory(DirList& dirList, DriveList& driveList, const std::string& path) {
  ErrorCode error = dirList.SetPath(path);
  if (error != ERR_NONE) return error;
  if (!text::EqualsNoCase(dirList.path(), path)) return ERR_PATH_NOT_FOUND;
  driveList.SetDrive(dirList.path());
  return ERR_NONE;
}

// The skip texts are turned into lists anew for each transfer, so SKIPTYPES, SKIPFILES and
// SKIPDIRS take effect at the next COPY or MOVE after them.
void Transfer(Program& program, int16_t activity) {
  SharedState& state = program.state;
  std::string sourceDir;
  std::string destDir;
  StartOperation(program, activity, &sourceDir, &destDir);
  BuildSkipLists(state, state.skipTypes, state.skipFiles, state.skipDirs);
  TransferDirectory(program, sourceDir, destDir);
}

// Any answer but Cancel lets the script go on. Cancel returns no error: the run loop sees the idle
// state after this step and ends without an error message.
void Prompt(Program& program, const std::string& message) {
  SharedState& state = program.state;
  if (program.ui.MessageBox(message, MB_OKCANCEL, PROGRAM_TITLE) != IDCANCEL) return;
  state.prevAppState = state.appState;
  state.appState = APP_STATE_IDLE;
  program.outcome.cancelled = true;
  WriteLogLine(program, kCancelledLine);
}

void StartLogging(Program& program, int16_t logState) {
  SharedState& state = program.state;
  MainWindow& main = program.main;
  // The script's log state holds only while the box is switched below. The earlier value is put
  // back at the end, so the choice does not outlast this command.
  int16_t saved = state.logState;
  state.logState = logState;
  // Clearing first closes a log that is open, so the file is opened afresh.
  main.chkLog.SetValue(false);
  main.chkLog.SetValue(true);
  main.lblScripts.SetCaption("Logging:");
  main.lblScripts.Repaint();
  main.chkLog.Repaint();
  state.logState = saved;
}

void StopLogging(Program& program) {
  MainWindow& main = program.main;
  main.lblScripts.SetCaption(kScriptsCaption);
  main.lblScripts.Repaint();
  // With no log open only the caption changes. Otherwise the stop line is written before the box
  // is cleared; a write error is shown to the user, but the box is cleared all the same and the
  // script goes on.
  if (main.chkLog.value()) {
    if (WriteStopLineAndClose(program, "by script") != ERR_NONE) ShowLogWriteError(program);
    main.chkLog.SetValue(false);
  }
  main.chkLog.Repaint();
}

}  // namespace

// "Yes", "true" and "10" are true; "on", "0" and an empty argument are false.
bool IsTrue(std::string_view argument) {
  if (argument.empty()) return false;
  char first = text::ToUpper(argument.front());
  return first == '1' || first == 'T' || first == 'Y';
}

// Both syntax checks come before the first change to a control. A path error comes later and
// leaves the controls set so far as they are.
ErrorCode PrepareTransfer(Program& program, const std::string& sourceSpec,
                          const std::string& destination) {
  MainWindow& main = program.main;
  if (destination.empty()) return ERR_SCRIPT_SYNTAX;
  size_t lastBackslash = sourceSpec.rfind('\\');
  if (lastBackslash == std::string::npos) return ERR_SCRIPT_SYNTAX;
  // For "C:\DATA\*.TXT" the last backslash is at index 7: the file specification becomes "*.TXT"
  // and the directory "C:\DATA\".
  main.txtFilespec.SetText(sourceSpec.substr(lastBackslash + 1));
  // The backslash stays on, so that "C:\*.*" gives the root "C:\" and not "C:".
  const std::string sourceDir = sourceSpec.substr(0, lastBackslash + 1);
  const std::string destDir = text::TrimRight(destination);

  ErrorCode error = main.dirSource.SetPath(sourceDir);
  if (error != ERR_NONE) return error;
  const std::string& reported = main.dirSource.path();
  // A root keeps its backslash in the list's path; any other directory loses it.
  std::string_view expected = sourceDir;
  if (reported.empty() || reported.back() != '\\') expected.remove_suffix(1);
  if (!text::EqualsNoCase(reported, expected)) return ERR_PATH_NOT_FOUND;

  error = main.dirDest.SetPath(destDir);
  if (error != ERR_NONE) return error;
  if (!text::EqualsNoCase(main.dirDest.path(), destDir)) return ERR_PATH_NOT_FOUND;

  // The drive lists follow only once both paths are accepted, so a bad destination leaves them
  // unchanged.
  main.drvSource.SetDrive(main.dirSource.path());
  main.drvDest.SetDrive(main.dirDest.path());
  return ERR_NONE;
}

ErrorCode ExecuteCommand(Program& program, std::string_view keyword, const std::string& argument) {
  SharedState& state = program.state;
  MainWindow& main = program.main;

  if (keyword == "ASK") {
    main.chkAsk.SetValue(IsTrue(argument));
  } else if (keyword == "ASKZERO") {
    state.askZero = IsTrue(argument);
  } else if (keyword == "BEEP") {
    program.system.Beep();
  } else if (keyword == "COPY") {
    Transfer(program, APP_STATE_SCRIPT);
  } else if (keyword == "MOVE") {
    // PrepareTransfer has already set the window by now, but no file has been moved.
    if (main.chkUpdate.value()) return ERR_SCRIPT_MOVE_AND_UPDATE;
    Transfer(program, APP_STATE_SCRIPT_MOVE);
    // A cancelled or failed move has left the idle state, which ends the run.
    if (state.appState == APP_STATE_SCRIPT_MOVE) {
      // The move is over, so the commands after it run in the plain script state again.
      state.prevAppState = APP_STATE_SCRIPT_MOVE;
      state.appState = APP_STATE_SCRIPT;
    }
  } else if (keyword == "SOURCE") {
    return SetDirectory(main.dirSource, main.drvSource, argument);
  } else if (keyword == "DEST") {
    return SetDirectory(main.dirDest, main.drvDest, argument);
  } else if (keyword == "FILESPEC") {
    main.txtFilespec.SetText(argument);
  } else if (keyword == "SKIP") {
    main.chkSkip.SetValue(IsTrue(argument));
  } else if (keyword == "SUBDIRS") {
    main.chkSubdirs.SetValue(IsTrue(argument));
  } else if (keyword == "UPDATE") {
    main.chkUpdate.SetValue(IsTrue(argument));
  } else if (keyword == "LOGDETAILS") {
    state.logDetails = IsTrue(argument);
  } else if (keyword == "SKIPTYPES") {
    state.skipTypes = argument;
  } else if (keyword == "SKIPFILES") {
    state.skipFiles = argument;
  } else if (keyword == "SKIPDIRS") {
    state.skipDirs = argument;
  } else if (keyword == "PAUSE") {
    // Pending input goes through before the modal box holds up the run. The button is not looked
    // at, so closing the box cannot end the script.
    program.ui.DoEvents();
    program.ui.MessageBox("Paused...", MB_OK, PROGRAM_TITLE);
  } else if (keyword == "PROMPT") {
    Prompt(program, argument);
  } else if (keyword == "PROMPT_OK") {
    program.ui.MessageBox(argument, MB_OK, PROGRAM_TITLE);
  } else if (keyword == "PRINT") {
    WriteLogLine(program, argument);
  } else if (keyword == "SHELL") {
    // Starting the program is the command's whole job; a failure is not reported.
    (void)program.system.StartProgram(argument, state.shellWindowStyle);
  } else if (keyword == "WINDOWSTYLE") {
    // Only a leading digit counts: "7" and "70" both give 7. Any other argument keeps the current
    // style and is no error.
    if (!argument.empty() && argument.front() >= '0' && argument.front() <= '9') {
      state.shellWindowStyle = static_cast<int16_t>(argument.front() - '0');
    }
  } else if (keyword == "LOGSTART") {
    StartLogging(program, LOG_STATE_SCRIPT_NEW);
  } else if (keyword == "LOGAPPENDSTART") {
    StartLogging(program, LOG_STATE_SCRIPT_APPEND);
  } else if (keyword == "LOGSTOP") {
    StopLogging(program);
  } else if (keyword == "VOLUME") {
    CheckVolume(program, argument);
  } else {
    return ERR_SCRIPT_UNKNOWN_COMMAND;
  }
  return ERR_NONE;
}

}  // namespace mivex
