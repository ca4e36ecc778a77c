// Running scripts in tests: a whole program over a temporary tree whose process
// services record beeps and started programs instead of making them, and helpers
// that run a script as Execute does and read the log back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/script/interpreter.h"
#include "platform/system_wrapper.h"
#include "tests/support/test_program.h"

namespace mivex::testing {

// Forwards everything to the real services except the beep and starting programs,
// which it records.
class RecordingSystem : public SystemWrapper {
 public:
  using SystemWrapper::SystemWrapper;
  ErrorCode StartProgram(std::string_view commandLine, int showCode) override {
    started.emplace_back(std::string(commandLine), showCode);
    return startError;
  }
  void Beep() override { ++beeps; }

  std::vector<std::pair<std::string, int>> started;
  ErrorCode startError = ERR_NONE;
  int beeps = 0;
};

inline constexpr char kLogPath[] = "C:\\MIVEXWIN.LOG";

class ScriptRunner {
 public:
  explicit ScriptRunner(TestProgramOptions options = {})
      : t(std::move(options)), system(*t.system) {
    Rebuild();
  }
  ~ScriptRunner() { t.program.reset(); }

  // A fresh program over the test program's file system, or over front, a fake put in
  // front of it.
  void Rebuild(std::unique_ptr<FileSystemWrapper> front = nullptr) {
    t.program.reset();
    front_ = std::move(front);
    FileSystem& fs = front_ ? static_cast<FileSystem&>(*front_) : t.fs;
    t.program = std::make_unique<Program>(fs, system, t.ui);
    (void)t.main().dirSource.SetPath("C:\\");
    (void)t.main().dirDest.SetPath("D:\\");
    t.main().drvDest.SetDrive("D:");
    t.state().logFilePath = kLogPath;
  }

  // Logging on, as a user ticking Log does (a fresh log file).
  void StartLog() {
    t.state().logState = LOG_STATE_NEW;
    t.main().chkLog.SetValue(true);
    t.state().logState = LOG_STATE_APPEND;
  }

  // Runs name as Execute does, over scripts written with LF line ends (given CR LF
  // unless crlf is false).
  void Run(const std::string& scripts, const std::string& name, bool crlf = true) {
    Program& p = t.p();
    p.editor.txtEdit.SetText(crlf ? text::ToCrLf(scripts) : scripts);
    p.state.prevAppState = p.state.appState;
    p.state.appState = APP_STATE_SCRIPT;
    // A run that never ends is a failure, not a hung test.
    std::function<void()> hook = t.ui.onDoEvents;
    int limit = t.ui.doEventsCalls + 100000;
    t.ui.onDoEvents = [&] {
      if (hook) hook();
      if (t.ui.doEventsCalls > limit && p.state.appState != APP_STATE_IDLE) {
        ADD_FAILURE() << "the run did not end";
        p.state.appState = APP_STATE_IDLE;
      }
    };
    RunScript(p, name);
    t.ui.onDoEvents = hook;
    if (p.state.appState != APP_STATE_TERMINATE) FinishOperation(p);
  }

  // The log's lines, with every date and time written as <when>.
  std::vector<std::string> LogLines() const {
    if (!t.tree.Exists("c/MIVEXWIN.LOG")) return {};
    std::string content = t.tree.Read("c/MIVEXWIN.LOG");
    static const std::regex kWhen(R"(\d{4}/\d{2}/\d{2}\t\d{2}:\d{2}:\d{2})");
    return CrLfLines(std::regex_replace(content, kWhen, "<when>"));
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : t.ui.boxes) texts.push_back(box.text);
    return texts;
  }

  TestProgram t;
  RecordingSystem system;

 private:
  std::unique_ptr<FileSystemWrapper> front_;
};

// expected appear in lines in this order (other lines may stand between them).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const auto& line : lines) {
    if (at < expected.size() && line == expected[at]) ++at;
  }
  if (at == expected.size()) return ::testing::AssertionSuccess();
  std::string all;
  for (const auto& line : lines) all += "  [" + line + "]\n";
  return ::testing::AssertionFailure()
         << "missing \"" << expected[at] << "\" (in order) in the log:\n"
         << all;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& entry : lines) {
    if (entry == line) return true;
  }
  return false;
}

inline std::string Abandoned(const std::string& firstPart) {
  return firstPart + " the script.\nScript execution has been abandoned.";
}

}  // namespace mivex::testing
