// The log file and the status-line writer. The log stays open while chkLog is
// ticked; every writer checks for an error after its group of writes and shows
// "Error writing log to " + the log path in upper case, then work goes on.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "app/shared_state.h"
#include "platform/file_system.h"

namespace mivex {

class Program;

struct LogFile {
  std::unique_ptr<TextFile> file;  // open while logging is on and the open succeeded
  std::string lastSourceLine;      // lblSource + lblSourceFile as last written
  std::string lastDestLine;        // lblDest + lblDestFile as last written
  int64_t lastRepaintMs = std::numeric_limits<int64_t>::min();
  // What the transfer engine already read about the file it is about to show: the
  // details field needs no second lookup, and the status of a large copy is painted
  // before the copy starts. Good for the next LogStatusLines only.
  bool detailsKnown = false;
  std::string detailsPath;
  FileInfo detailsInfo;
};

// The change handler of chkLog: stops an open log ("interactively"), then opens the
// file and writes the start line when the box is now ticked.
void OnLogToggled(Program& program);

// Copies the four status labels into the log (avoiding repeats) and repaints them
// (at most about every 20 ms while work runs fast; the log still gets every line).
void LogStatusLines(Program& program);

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

// "Error writing log to " + logFilePath in upper case (OK, exclamation, "mivex").
void ShowLogWriteError(Program& program);

// "yyyy/mm/dd" with the regional date separator, and "hh:mm:ss" of now.
std::string LogDate(Program& program, const LocalDateTime& when);
std::string LogTime(const LocalDateTime& when, char separator);

}  // namespace mivex
