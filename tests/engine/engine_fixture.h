// A whole program over a real temporary tree (C: and D: drives) with a fixed clock,
// for the tests of the transfer engine, the error reporter and the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/engine/transfer.h"
#include "core/models/main/main_window_states.h"
#include "core/program.h"
#include "platform/system_wrapper.h"
#include "tests/support/test_program.h"

namespace mivex::testing {

// The real system with the clock and the regional separators fixed by the test.
class FixedSystem : public SystemWrapper {
 public:
  using SystemWrapper::SystemWrapper;
  InstanceLock AcquireInstanceLock(std::string*) override { return InstanceLock::kTaken; }
  ErrorCode StartProgram(std::string_view, int) override { return ERR_NONE; }
  void Beep() override {}
  LocalDateTime Now() override { return now; }
  int64_t MonotonicMilliseconds() override { return milliseconds; }
  char DateSeparator() override { return dateSeparator; }
  char TimeSeparator() override { return timeSeparator; }

  LocalDateTime now{1995, 3, 14, 9, 30, 5};
  int64_t milliseconds = 1000;
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// Records the durability every copy asked for and counts the moves made as renames;
// beforeRename runs just before each rename is tried (another program at work).
class RecordingFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override {
    durabilities.push_back(options.durability);
    return FileSystemWrapper::CopyFile(source, destination, options);
  }
  ErrorCode MoveByRename(std::string_view source, std::string_view destination,
                         const CopyOptions& options) override {
    if (beforeRename) beforeRename(source);
    ErrorCode error = FileSystemWrapper::MoveByRename(source, destination, options);
    if (error == ERR_NONE) ++renames;
    return error;
  }
  std::vector<CopyDurability> durabilities;
  int renames = 0;
  std::function<void(std::string_view source)> beforeRename;
};

// Seconds since the epoch of a UTC date and time (the tests run with TZ=UTC).
inline int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    state().logFilePath = tp.tree.Path("bin/MIVEXWIN.LOG");
    state().scriptsFilePath = "C:\\CONFIG\\MIVEXWIN.INI";
  }

  TestProgram tp;
  RecordingFileSystem fs{tp.fs};
  FixedSystem system{*tp.system};
  Program program{fs, system, tp.ui};

  SharedState& state() { return program.state; }
  MainWindow& main() { return program.main; }
  ScriptedUi& ui() { return tp.ui; }
  const ScriptedUi& ui() const { return tp.ui; }

  // Files on the drives: "c/SRC/A.TXT" is C:\SRC\A.TXT.
  void Write(const std::string& relative, const std::string& content, int64_t mtime = -1) {
    tp.tree.Write(relative, content, mtime);
  }
  bool Exists(const std::string& relative) const { return tp.tree.Exists(relative); }
  std::string Read(const std::string& relative) const { return tp.tree.Read(relative); }
  std::vector<std::string> Entries(const std::string& relative) const {
    return tp.tree.List(relative);
  }

  void StartLog() { main().chkLog.SetValue(true); }
  std::string LogText() const { return tp.tree.Read("bin/MIVEXWIN.LOG"); }
  // The log's lines after the start line, CR LF removed.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines = CrLfLines(LogText());
    if (!lines.empty() && lines.front().rfind("Log started:", 0) == 0) {
      lines.erase(lines.begin());
    }
    return lines;
  }

  // Runs one operation as StartOperation leaves it: appState set, paths with "\".
  void Run(int16_t activity, const std::string& sourceDir, const std::string& destDir) {
    state().appState = activity;
    TransferDirectory(program, {sourceDir, destDir, JobOptionsOf(program.main)});
    FlushLog(program);  // as the idle status after the operation does
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : tp.ui.boxes) texts.push_back(box.text);
    return texts;
  }
};

}  // namespace mivex::testing
