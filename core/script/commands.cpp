#include "core/script/commands.h"

#include <string>

#include "base/text.h"
#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/engine/transfer.h"
#include "core/log/log_file.h"
#include "core/models/controls.h"
#include "core/models/main/main_window_states.h"
#include "core/program.h"
#include "core/script/volume_check.h"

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

void Transfer(Program& program, int16_t activity) {
  SharedState& state = program.state;
  // The script's settings are the window's boxes, which its commands set.
  const TransferJob job = StartOperation(program, activity);
  BuildSkipLists(state, state.skipTypes, state.skipFiles, state.skipDirs);
  TransferDirectory(program, job);
}

void Prompt(Program& program, const std::string& message) {
  SharedState& state = program.state;
  if (program.ui.MessageBox(message, MB_OKCANCEL, PROGRAM_TITLE) != IDCANCEL) return;
  state.prevAppState = state.appState;
  state.appState = APP_STATE_IDLE;
  NoteCancelled(program);
  WriteLogLine(program, kCancelledLine);
}

void StartLogging(Program& program, int16_t logState) {
  SharedState& state = program.state;
  MainWindow& main = program.main;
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
  if (main.chkLog.value()) {
    if (WriteStopLineAndClose(program, "by script") != ERR_NONE) ShowLogWriteError(program);
    main.chkLog.SetValue(false);
  }
  main.chkLog.Repaint();
}

// COPY and MOVE before their transfer: the file specification and both directory
// lists from the source path with its pattern and the destination directory.
ErrorCode PrepareTransfer(Program& program, const std::string& sourceSpec,
                          const std::string& destination) {
  MainWindow& main = program.main;
  if (destination.empty()) return ERR_SCRIPT_SYNTAX;
  size_t lastBackslash = sourceSpec.rfind('\\');
  if (lastBackslash == std::string::npos) return ERR_SCRIPT_SYNTAX;
  main.txtFilespec.SetText(sourceSpec.substr(lastBackslash + 1));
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

  main.drvSource.SetDrive(main.dirSource.path());
  main.drvDest.SetDrive(main.dirDest.path());
  return ERR_NONE;
}

ErrorCode RunCopy(const CommandCall& call) {
  if (ErrorCode error = PrepareTransfer(call.program, call.argument, call.destination);
      error != ERR_NONE) {
    return error;
  }
  // A cancelled or failed copy has left the idle state, which ends the run.
  Transfer(call.program, APP_STATE_SCRIPT);
  return ERR_NONE;
}

ErrorCode RunMove(const CommandCall& call) {
  SharedState& state = call.program.state;
  if (ErrorCode error = PrepareTransfer(call.program, call.argument, call.destination);
      error != ERR_NONE) {
    return error;
  }
  if (call.program.main.chkUpdate.value()) return ERR_SCRIPT_MOVE_AND_UPDATE;
  Transfer(call.program, APP_STATE_SCRIPT_MOVE);
  // A cancelled or failed move has left the idle state, which ends the run.
  if (state.appState == APP_STATE_SCRIPT_MOVE) {
    state.prevAppState = APP_STATE_SCRIPT_MOVE;
    state.appState = APP_STATE_SCRIPT;
  }
  return ERR_NONE;
}

ErrorCode SetCheckBox(CheckBox& box, const std::string& argument) {
  box.SetValue(IsTrue(argument));
  return ERR_NONE;
}

ErrorCode RunUnknown(const CommandCall&) {
  return ERR_SCRIPT_UNKNOWN_COMMAND;
}

using enum ArgumentKind;

// Every keyword of the language; the reader has already turned the synonyms (IGNORE,
// IGNORETYPES, IGNOREFILES, IGNOREDIRS, LABEL) into theirs. SCRIPTEND may stand
// without an argument, so that it can end the text; its argument is never used.
constexpr Command kCommands[] = {
    {"ASK", kToken, false,
     [](const CommandCall& c) { return SetCheckBox(c.program.main.chkAsk, c.argument); }},
    {"ASKZERO", kToken, false,
     [](const CommandCall& c) {
       c.program.state.askZero = IsTrue(c.argument);
       return ERR_NONE;
     }},
    {"BEEP", kNone, true,
     [](const CommandCall& c) {
       c.program.system.Beep();
       return ERR_NONE;
     }},
    {"COPY", kTwoTokens, false, RunCopy},
    {"DEST", kLine, false,
     [](const CommandCall& c) {
       return SetDirectory(c.program.main.dirDest, c.program.main.drvDest, c.argument);
     }},
    {"FILESPEC", kToken, false,
     [](const CommandCall& c) {
       c.program.main.txtFilespec.SetText(c.argument);
       return ERR_NONE;
     }},
    {"GOTO", kLine, false, [](const CommandCall& c) { return c.flow.JumpToLabel(c.argument); }},
    {"GOTOLABEL", kNone, true, [](const CommandCall& c) { return c.flow.JumpToRememberedLabel(); }},
    {"LOGAPPENDSTART", kNone, true,
     [](const CommandCall& c) {
       StartLogging(c.program, LOG_STATE_SCRIPT_APPEND);
       return ERR_NONE;
     }},
    {"LOGDETAILS", kToken, false,
     [](const CommandCall& c) {
       c.program.state.logDetails = IsTrue(c.argument);
       return ERR_NONE;
     }},
    {"LOGSTART", kNone, true,
     [](const CommandCall& c) {
       StartLogging(c.program, LOG_STATE_SCRIPT_NEW);
       return ERR_NONE;
     }},
    {"LOGSTOP", kNone, true,
     [](const CommandCall& c) {
       StopLogging(c.program);
       return ERR_NONE;
     }},
    {"MAKELABEL", kToken, false,
     [](const CommandCall& c) {
       c.flow.SkipRestOfLine();
       return ERR_NONE;
     }},
    {"MOVE", kTwoTokens, false, RunMove},
    {"PAUSE", kNone, true,
     [](const CommandCall& c) {
       c.program.ui.DoEvents();
       c.program.ui.MessageBox("Paused...", MB_OK, PROGRAM_TITLE);
       return ERR_NONE;
     }},
    {"PRINT", kLine, false,
     [](const CommandCall& c) {
       WriteLogLine(c.program, c.argument);
       return ERR_NONE;
     }},
    {"PROMPT", kLine, false,
     [](const CommandCall& c) {
       Prompt(c.program, c.argument);
       return ERR_NONE;
     }},
    {"PROMPT_OK", kLine, false,
     [](const CommandCall& c) {
       c.program.ui.MessageBox(c.argument, MB_OK, PROGRAM_TITLE);
       return ERR_NONE;
     }},
    {"SCRIPT", kToken, false,
     [](const CommandCall& c) {
       c.flow.SkipRestOfLine();
       return ERR_NONE;
     }},
    {"SCRIPTEND", kToken, true,
     [](const CommandCall& c) {
       SharedState& state = c.program.state;
       state.prevAppState = state.appState;
       state.appState = APP_STATE_IDLE;
       return ERR_NONE;
     }},
    {"SETLABEL", kLine, false,
     [](const CommandCall& c) {
       c.flow.RememberLabel(c.argument);
       return ERR_NONE;
     }},
    {"SHELL", kLine, false,
     [](const CommandCall& c) {
       // Starting the program is the command's whole job; a failure is not reported.
       // The program started may read the log: it finds every line written so far.
       FlushLog(c.program);
       (void)c.program.system.StartProgram(c.argument, c.program.state.shellWindowStyle);
       return ERR_NONE;
     }},
    {"SKIP", kToken, false,
     [](const CommandCall& c) { return SetCheckBox(c.program.main.chkSkip, c.argument); }},
    {"SKIPDIRS", kLine, true,
     [](const CommandCall& c) {
       c.program.state.skipDirs = c.argument;
       return ERR_NONE;
     }},
    {"SKIPFILES", kLine, true,
     [](const CommandCall& c) {
       c.program.state.skipFiles = c.argument;
       return ERR_NONE;
     }},
    {"SKIPTYPES", kLine, true,
     [](const CommandCall& c) {
       c.program.state.skipTypes = c.argument;
       return ERR_NONE;
     }},
    {"SOURCE", kLine, false,
     [](const CommandCall& c) {
       return SetDirectory(c.program.main.dirSource, c.program.main.drvSource, c.argument);
     }},
    {"SUBDIRS", kToken, false,
     [](const CommandCall& c) { return SetCheckBox(c.program.main.chkSubdirs, c.argument); }},
    {"TERMINATE", kNone, true, [](const CommandCall& c) { return c.flow.Terminate(); }},
    {"UPDATE", kToken, false,
     [](const CommandCall& c) { return SetCheckBox(c.program.main.chkUpdate, c.argument); }},
    {"VOLUME", kLine, false,
     [](const CommandCall& c) {
       CheckVolume(c.program, c.argument);
       return ERR_NONE;
     }},
    {"WINDOWSTYLE", kToken, false,
     [](const CommandCall& c) {
       // Only a leading digit counts; anything else leaves the style as it was.
       const std::string& argument = c.argument;
       if (!argument.empty() && argument.front() >= '0' && argument.front() <= '9') {
         c.program.state.shellWindowStyle = static_cast<int16_t>(argument.front() - '0');
       }
       return ERR_NONE;
     }},
};

constexpr Command kUnknownCommand = {"", kToken, false, RunUnknown};

}  // namespace

bool IsTrue(std::string_view argument) {
  if (argument.empty()) return false;
  char first = text::ToUpper(argument.front());
  return first == '1' || first == 'T' || first == 'Y';
}

const Command& FindCommand(std::string_view keyword) {
  for (const Command& command : kCommands) {
    if (command.keyword == keyword) return command;
  }
  return kUnknownCommand;
}

}  // namespace mivex
