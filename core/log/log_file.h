// The log file and the status-line writer. The log stays open while chkLog is
// ticked; every writer checks for an error after its group of writes and shows
// "Error writing log to " + the log path in upper case, then work goes on.
//
// While work runs, whole status lines are gathered and written together: per directory
// of a walk, at 64 KiB, and at least once a second; always before any other line, a
// message box, a modal window, a started program, a long copy, the idle status and the
// end of the program. A write that fails is reported once for each line it held, as if
// each had been written on its own.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "platform/file_system.h"
#include "platform/ui_wrapper.h"

namespace mivex {

class Program;

struct LogFile {
  std::unique_ptr<TextFile> file;  // open while logging is on and the open succeeded
  std::string lastSourceLine;      // lblSource + lblSourceFile as last written
  std::string lastDestLine;        // lblDest + lblDestFile as last written
  int64_t lastRepaintMs = std::numeric_limits<int64_t>::min();
  // Whole lines not yet written, how many write-error reports they owe when their
  // write fails, and when the first of them was gathered.
  std::string gathered;
  int gatheredReports = 0;
  int64_t gatheredSinceMs = 0;
};

// Writes the lines gathered so far; a failure is reported for each line they held.
void FlushLog(Program& program);

// The program's gate to its face: whatever the user is shown next comes after the
// log lines gathered before it.
class LogFlushingUi : public UiWrapper {
 public:
  LogFlushingUi(Ui& face, Program& program) : UiWrapper(face), program_(program) {}
  int MessageBox(std::string_view text, int style, std::string_view caption) override;
  void DoEvents() override;
  void ShowModal(Form& form) override;
  void EndProgram(int exitStatus) override;

 private:
  Program& program_;
};

// The change handler of chkLog: stops an open log ("interactively"), then opens the
// file and writes the start line when the box is now ticked.
void OnLogToggled(Program& program);

// Copies the four status labels into the log (avoiding repeats) and repaints them
// (at most about every 20 ms while work runs fast; the log still gets every line).
void LogStatusLines(Program& program);
// As above, for a status about the file at path that the caller has just read as info:
// its details need no second lookup, and the status of a large copy is painted before
// the copy starts.
void LogStatusLines(Program& program, std::string_view path, const FileInfo& info);

// Writes one line (CR LF added) when chkLog is ticked; on failure shows the
// write-error message and goes on.
void WriteLogLine(Program& program, std::string_view line);

// Writes "Log stopped:" TAB date TAB time TAB reason, CR LF, and the empty line after
// it, then closes the log file. Returns the first error; shows nothing.
[[nodiscard]] ErrorCode WriteStopLineAndClose(Program& program, std::string_view reason);

// Closes the log file, if open, ignoring errors.
void CloseLog(Program& program);

// A name or path as the log and the messages write it: a control character (a line
// feed, a Tab) becomes "?", so that one line stays one line and its fields stay fields.
std::string LoggedName(std::string_view name);

// "Error writing log to " + logFilePath in upper case (OK, exclamation, "mivex"), and
// why when the log was refused for its place (a link, a directory others may change).
void ShowLogWriteError(Program& program, ErrorCode error = ERR_NONE);

// "yyyy/mm/dd" with the regional date separator, and "hh:mm:ss" of now.
std::string LogDate(Program& program, const LocalDateTime& when);
std::string LogTime(const LocalDateTime& when, char separator);

}  // namespace mivex
