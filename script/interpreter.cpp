#include "script/interpreter.h"

#include <string>
#include <string_view>

#include "app/program.h"
#include "app/text.h"
#include "log/log_file.h"
#include "script/commands.h"
#include "ui/main/main_window_behaviour.h"

namespace mivex {

namespace {

// Internal outcomes of one command besides the error numbers: both end the run
// without a message.
constexpr ErrorCode kEndOfText = -1;  // the reader ran past the last character
constexpr ErrorCode kTerminated = -2;

enum class ArgumentClass { kNone, kLine, kToken, kTwoTokens };

bool IsOneOf(std::string_view keyword, std::initializer_list<std::string_view> keywords) {
  for (std::string_view candidate : keywords) {
    if (candidate == keyword) return true;
  }
  return false;
}

ArgumentClass ClassOf(std::string_view keyword) {
  if (IsOneOf(keyword, {"LOGSTART", "LOGAPPENDSTART", "LOGSTOP", "BEEP", "PAUSE", "TERMINATE",
                        "GOTOLABEL"})) {
    return ArgumentClass::kNone;
  }
  if (IsOneOf(keyword, {"GOTO", "SETLABEL", "PROMPT", "PROMPT_OK", "VOLUME", "SOURCE", "DEST",
                        "SKIPTYPES", "SKIPFILES", "SKIPDIRS", "PRINT", "SHELL"})) {
    return ArgumentClass::kLine;
  }
  if (IsOneOf(keyword, {"COPY", "MOVE"})) return ArgumentClass::kTwoTokens;
  // Every other word, known or not, takes one token.
  return ArgumentClass::kToken;
}

bool MayHaveEmptyArgument(std::string_view keyword) {
  return IsOneOf(keyword, {"SKIPTYPES", "SKIPFILES", "SKIPDIRS", "LOGSTART", "LOGAPPENDSTART",
                           "LOGSTOP", "BEEP", "PAUSE", "TERMINATE"});
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The 1-based position of the next LF at or after position, 0 when there is none.
int NextLineEnd(const std::string& text, int position) {
  size_t lineEnd = text.find(LF, static_cast<size_t>(position - 1));
  return lineEnd == std::string::npos ? 0 : static_cast<int>(lineEnd + 1);
}

std::string MessageStart(Program& program, ErrorCode error) {
  switch (error) {
    case ERR_SCRIPT_NOT_FOUND:
      return "Failed to find a label or";
    case ERR_SCRIPT_NO_SETLABEL:
      return "GOTOLABEL command when no SETLABEL command has been set in";
    case ERR_SCRIPT_SYNTAX:
      return "Syntax error in";
    case ERR_PATH_NOT_FOUND:
      return "Could not make the drive/directory\nchange required by";
    case ERR_SCRIPT_UNKNOWN_COMMAND:
      return "Unknown command encountered in";
    case ERR_SCRIPT_MOVE_AND_UPDATE:
      return "Attempt to move and update at the same time encountered in";
    default:
      // Every failure of the file system, also one without a number of its own, is
      // reported: a run must not end unnoticed.
      return "File I/O error whilst processing the log file\n" +
             text::UpperPath(program.state.logFilePath) + "\nduring execution of";
  }
}

class ScriptRun {
 public:
  ScriptRun(Program& program, std::string text) : program_(program), text_(std::move(text)) {}

  void Run(const std::string& name) {
    SharedState& state = program_.state;
    WriteLogLine(program_, "Executing script:\t" + name);
    ErrorCode error = Find("script=" + name);
    while (error == ERR_NONE) {
      error = Step();
      if (error != ERR_NONE) break;
      // Cancel can act here; it leaves the idle state behind.
      program_.ui.DoEvents();
      if (state.appState == APP_STATE_IDLE) return;
    }
    if (error != kEndOfText && error != kTerminated) Report(error);
  }

 private:
  // A script header or a label: the first hit of key not preceded by "set", else of
  // "make" + key. Reading goes on at the end of the line found.
  ErrorCode Find(const std::string& key) {
    size_t hit = text::FindNoCase(text_, key);
    while (hit != text::npos && hit >= 3 &&
           text::EqualsNoCase(std::string_view(text_).substr(hit - 3, 3), "set")) {
      hit = text::FindNoCase(text_, key, hit + 1);
    }
    if (hit == text::npos) hit = text::FindNoCase(text_, "make" + key);
    if (hit == text::npos) {
      position_ = 0;
      return ERR_SCRIPT_NOT_FOUND;
    }
    size_t lineEnd = text_.find(LF, hit);
    if (lineEnd == std::string::npos) {
      position_ = 0;
      return ERR_SCRIPT_SYNTAX;
    }
    position_ = static_cast<int>(lineEnd + 1);
    return ERR_NONE;
  }

  // The rest of the line, cut at a comment; reading goes on at the line's LF. The CR
  // of a CR LF is not part of it (a bare LF loses nothing).
  ErrorCode ReadLineArgument(std::string* argument) {
    if (position_ <= 0) return ERR_SCRIPT_SYNTAX;
    size_t start = static_cast<size_t>(position_ - 1);
    size_t lineEnd = text_.find(LF, start);
    if (lineEnd == std::string::npos) return ERR_SCRIPT_SYNTAX;
    size_t end = lineEnd;
    if (end > start && text_[end - 1] == CR) --end;
    *argument = text_.substr(start, end - start);
    size_t comment = argument->find(';');
    if (comment != std::string::npos) argument->erase(comment);
    position_ = static_cast<int>(lineEnd + 1);
    return ERR_NONE;
  }

  void EndRun() {
    SharedState& state = program_.state;
    state.prevAppState = state.appState;
    state.appState = APP_STATE_IDLE;
  }

  // A label or a header reached in sequence: the rest of its line is not read.
  void SkipRestOfLine() {
    int lineEnd = position_ > 0 ? NextLineEnd(text_, position_) : 0;
    if (lineEnd == 0) {
      EndRun();
    } else {
      position_ = lineEnd;
    }
  }

  // The stop line is written unguarded: a failure is the run's error and the program
  // does not end.
  ErrorCode Terminate() {
    SharedState& state = program_.state;
    if (program_.main.chkLog.value()) {
      ErrorCode error = WriteStopLineAndClose(program_, "by termination command");
      if (error != ERR_NONE) return error;
    }
    state.prevAppState = state.appState;
    state.appState = APP_STATE_TERMINATE;
    return kTerminated;
  }

  ErrorCode Step() {
    std::string keyword;
    if (!ReadToken(text_, position_, keyword)) return kEndOfText;
    if (keyword.empty()) return ERR_SCRIPT_SYNTAX;
    keyword = text::Upper(keyword);

    if (keyword == "GOTOLABEL") {
      if (setLabelName_.empty()) return ERR_SCRIPT_NO_SETLABEL;
      return Find("label=" + setLabelName_);
    }

    std::string argument;
    switch (ClassOf(keyword)) {
      case ArgumentClass::kNone:
        break;
      case ArgumentClass::kLine:
        if (ErrorCode error = ReadLineArgument(&argument); error != ERR_NONE) return error;
        break;
      case ArgumentClass::kToken:
      case ArgumentClass::kTwoTokens:
        if (!ReadToken(text_, position_, argument)) return kEndOfText;
        break;
    }
    argument = text::TrimRight(argument);
    if (argument.empty() && !MayHaveEmptyArgument(keyword)) return ERR_SCRIPT_SYNTAX;

    if (keyword == "GOTO") return Find("label=" + argument);
    if (ClassOf(keyword) == ArgumentClass::kTwoTokens) {
      std::string destination;
      if (!ReadToken(text_, position_, destination)) return kEndOfText;
      if (ErrorCode error = PrepareTransfer(program_, argument, destination); error != ERR_NONE) {
        return error;
      }
    }
    if (keyword == "SETLABEL") {
      setLabelName_ = argument;
      return ERR_NONE;
    }
    if (keyword == "MAKELABEL" || keyword == "SCRIPT") {
      SkipRestOfLine();
      return ERR_NONE;
    }
    if (keyword == "SCRIPTEND") {
      EndRun();
      return ERR_NONE;
    }
    if (keyword == "TERMINATE") return Terminate();
    return ExecuteCommand(program_, keyword, argument);
  }

  void Report(ErrorCode error) {
    std::string message =
        MessageStart(program_, error) + " the script.\nScript execution has been abandoned.";
    program_.ui.MessageBox(message, MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
    WriteLogLine(program_, "Error:\t" + message);
    // The editor then opens where reading stopped: the caret takes the reading
    // position's number as it stands (0 after a failed search).
    program_.editor.txtEdit.SetSelection(static_cast<size_t>(position_ > 0 ? position_ : 0), 0);
    program_.outcome.errorReported = true;
  }

  Program& program_;
  const std::string text_;
  int position_ = 0;
  std::string setLabelName_;
};

}  // namespace

bool ReadToken(const std::string& text, int& position, std::string& token) {
  token.clear();
  const int length = static_cast<int>(text.size());
  while (position > 0) {
    if (position > length) return false;
    char c = text[static_cast<size_t>(position - 1)];
    if (IsBlank(c)) {
      ++position;
    } else if (c == ';') {
      position = NextLineEnd(text, position);
    } else {
      break;
    }
  }
  if (position == 0) return true;

  while (true) {
    if (position > length) return false;
    char c = text[static_cast<size_t>(position - 1)];
    if (IsBlank(c)) break;
    if (c == '=') {
      ++position;
      break;
    }
    if (c == ';') {
      position = NextLineEnd(text, position);
      break;
    }
    token += c;
    ++position;
  }

  static constexpr std::pair<std::string_view, std::string_view> kSynonyms[] = {
      {"IGNORE", "SKIP"},         {"IGNORETYPES", "SKIPTYPES"}, {"IGNOREFILES", "SKIPFILES"},
      {"IGNOREDIRS", "SKIPDIRS"}, {"LABEL", "MAKELABEL"},
  };
  for (const auto& [synonym, keyword] : kSynonyms) {
    if (text::EqualsNoCase(token, synonym)) {
      token = keyword;
      break;
    }
  }
  return true;
}

void RunScript(Program& program, const std::string& name) {
  SharedState& state = program.state;
  state.skipTypes.clear();
  state.skipFiles.clear();
  state.skipDirs.clear();
  state.shellWindowStyle = 2;
  // Busy from the first command on, so that Cancel can end even a run that never
  // touches the main window (an endless GOTO loop).
  SetControlStates(program);
  ScriptRun run(program, program.editor.txtEdit.text());
  run.Run(name);
}

}  // namespace mivex
