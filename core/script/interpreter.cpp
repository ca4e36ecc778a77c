#include "core/script/interpreter.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/engine/file_errors.h"
#include "core/log/log_file.h"
#include "core/models/main/main_window_states.h"
#include "core/program.h"
#include "core/script/commands.h"

namespace mivex {

namespace {

// The 1-based position of the next LF at or after position, 0 when there is none.
int NextLineEnd(const std::string& text, int position) {
  size_t lineEnd = text.find(LF, static_cast<size_t>(position - 1));
  return lineEnd == std::string::npos ? 0 : static_cast<int>(lineEnd + 1);
}

// A name found by the search ends at after: for a header where its line ends (a
// comment and trailing blanks aside), for a label where its token ends.
bool EndsName(std::string_view text, size_t after, bool header) {
  if (!header) {
    return after >= text.size() || text::IsBlank(text[after]) || text[after] == ';' ||
           text[after] == '=';
  }
  for (size_t at = after; at < text.size() && text[at] != LF && text[at] != ';'; ++at) {
    if (!text::IsBlank(text[at])) return false;
  }
  return true;
}

class ScriptRun : public ScriptFlow {
 public:
  ScriptRun(Program& program, std::string text) : program_(program), text_(std::move(text)) {}

  void Run(const std::string& name) {
    SharedState& state = program_.state;
    WriteLogLine(program_, "Executing script:\t" + name);
    // No error code at all: the text ended, and the run ends without a message.
    std::optional<ErrorCode> error = Find("script=", name);
    while (error == ERR_NONE) {
      // Cancel can act here, also before the first command; it leaves the idle state.
      program_.ui.DoEvents();
      if (state.appState == APP_STATE_IDLE) return;
      error = Step();
      if (state.appState == APP_STATE_TERMINATE) return;
    }
    if (error) Report(*error);
  }

  ErrorCode JumpToLabel(const std::string& label) override { return Find("label=", label); }

  void RememberLabel(const std::string& label) override { setLabelName_ = label; }

  ErrorCode JumpToRememberedLabel() override {
    if (setLabelName_.empty()) return ERR_SCRIPT_NO_SETLABEL;
    return Find("label=", setLabelName_);
  }

  void SkipRestOfLine() override {
    int lineEnd = NextLineEnd(text_, position_);
    if (lineEnd == 0) {
      // Nothing follows: the run ends as after SCRIPTEND.
      SharedState& state = program_.state;
      state.prevAppState = state.appState;
      state.appState = APP_STATE_IDLE;
    } else {
      position_ = lineEnd;
    }
  }

  // The stop line is written unguarded: a failure is the run's error and the program
  // does not end.
  ErrorCode Terminate() override {
    SharedState& state = program_.state;
    if (program_.main.chkLog.value()) {
      ErrorCode error = WriteStopLineAndClose(program_, "by termination command");
      if (error != ERR_NONE) {
        logFailed_ = true;
        return error;
      }
    }
    state.prevAppState = state.appState;
    state.appState = APP_STATE_TERMINATE;
    return ERR_NONE;
  }

 private:
  // A script header or a label: the first hit of prefix + name that is a whole name and
  // not preceded by "set", else of "make" + prefix + name. Reading goes on after the
  // line found; a line without a line end leaves nothing more to read.
  ErrorCode Find(std::string_view prefix, const std::string& name) {
    const bool header = prefix == "script=";
    const std::string key = std::string(prefix) + name;
    auto search = [&](const std::string& wanted, bool setTest) {
      for (size_t hit = text::FindNoCase(text_, wanted); hit != text::npos;
           hit = text::FindNoCase(text_, wanted, hit + 1)) {
        if (setTest && hit >= 3 &&
            text::EqualsNoCase(std::string_view(text_).substr(hit - 3, 3), "set")) {
          continue;
        }
        if (EndsName(text_, hit + wanted.size(), header)) return hit;
      }
      return text::npos;
    };
    size_t hit = search(key, true);
    if (hit == text::npos) hit = search("make" + key, false);
    if (hit == text::npos) {
      position_ = 0;
      return ERR_SCRIPT_NOT_FOUND;
    }
    size_t lineEnd = text_.find(LF, hit);
    position_ = static_cast<int>(lineEnd == std::string::npos ? text_.size() : lineEnd) + 1;
    return ERR_NONE;
  }

  // The rest of the line, cut at a comment; reading goes on at the line's LF. The CR
  // of a CR LF is not part of it (a bare LF loses nothing); the last line of the text
  // needs no line end.
  std::string ReadLineArgument() {
    size_t start = static_cast<size_t>(position_ - 1);
    if (position_ <= 0 || start >= text_.size()) {
      position_ = static_cast<int>(text_.size()) + 1;
      return {};
    }
    size_t lineEnd = text_.find(LF, start);
    if (lineEnd == std::string::npos) lineEnd = text_.size();
    size_t end = lineEnd;
    if (end > start && text_[end - 1] == CR) --end;
    std::string argument = text_.substr(start, end - start);
    size_t comment = argument.find(';');
    if (comment != std::string::npos) argument.erase(comment);
    position_ = static_cast<int>(lineEnd + 1);
    return argument;
  }

  // The command at the reader's place, run; nothing when the text has ended.
  std::optional<ErrorCode> Step() {
    std::string keyword;
    if (!ReadToken(text_, position_, keyword)) return std::nullopt;
    if (keyword.empty()) return ERR_SCRIPT_SYNTAX;
    const Command& command = FindCommand(text::Upper(keyword));

    std::string argument;
    switch (command.argument) {
      case ArgumentKind::kNone:
        break;
      case ArgumentKind::kLine:
        argument = ReadLineArgument();
        break;
      case ArgumentKind::kToken:
      case ArgumentKind::kTwoTokens:
        // At the end of the text the argument is empty, never skipped.
        (void)ReadToken(text_, position_, argument);
        break;
    }
    argument = text::TrimRight(argument);
    if (argument.empty() && !command.mayBeEmpty) return ERR_SCRIPT_SYNTAX;
    std::string destination;
    if (command.argument == ArgumentKind::kTwoTokens) {
      (void)ReadToken(text_, position_, destination);
    }
    return command.run({program_, *this, argument, destination});
  }

  std::string MessageStart(ErrorCode error) const {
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
        break;
    }
    if (logFailed_) {
      return "File I/O error whilst processing the log file\n" +
             text::WithDriveUpper(PathAsOnDisk(program_.fs, program_.state.logFilePath)) +
             "\nduring execution of";
    }
    // A drive or directory that could not be set: its own error, not the log's.
    return FileErrorText(program_.state, error) + "\nduring execution of";
  }

  void Report(ErrorCode error) {
    std::string message =
        MessageStart(error) + " the script.\nScript execution has been abandoned.";
    program_.ui.MessageBox(message, MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
    WriteLogLine(program_, "Error:\t" + message);
    // The editor then opens where reading stopped: the caret takes the reading
    // position's number as it stands (0 after a failed search).
    program_.editor.txtEdit.SetSelection(static_cast<size_t>(position_ > 0 ? position_ : 0), 0);
    program_.outcome.errorReported = true;
    NoteError(program_);
  }

  Program& program_;
  const std::string text_;
  int position_ = 0;
  std::string setLabelName_;
  bool logFailed_ = false;  // the stop line of TERMINATE could not be written
};

}  // namespace

bool ReadToken(const std::string& text, int& position, std::string& token) {
  token.clear();
  const int length = static_cast<int>(text.size());
  while (true) {
    if (position <= 0 || position > length) {
      position = length + 1;
      return false;
    }
    char c = text[static_cast<size_t>(position - 1)];
    if (text::IsBlank(c)) {
      ++position;
    } else if (c == ';') {
      int lineEnd = NextLineEnd(text, position);
      position = lineEnd == 0 ? length + 1 : lineEnd;
    } else {
      break;
    }
  }

  while (position <= length) {
    char c = text[static_cast<size_t>(position - 1)];
    if (text::IsBlank(c)) break;
    if (c == '=') {
      ++position;
      break;
    }
    if (c == ';') {
      int lineEnd = NextLineEnd(text, position);
      position = lineEnd == 0 ? length + 1 : lineEnd;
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
