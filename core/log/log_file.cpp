#include "core/log/log_file.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "core/program.h"

namespace mivex {

namespace {

constexpr int64_t kRepaintIntervalMs = 20;
// A copy this large takes long enough that its status is always painted before it starts.
constexpr int64_t kLongCopyBytes = 1 << 20;
// Gathered lines are written once they fill this much, or once the first is this old.
constexpr size_t kGatherBytes = 64 * 1024;
constexpr int64_t kGatherMs = 1000;

// Writing to a log that is not open fails as writing to a closed file does.
ErrorCode WriteBytes(Program& program, std::string_view bytes) {
  if (!program.log.file) return ERR_BAD_FILE_NAME_OR_NUMBER;
  return program.log.file->Write(bytes);
}

// Writes the lines gathered before bytes, then bytes itself: its own error is returned.
ErrorCode WriteNow(Program& program, std::string_view bytes) {
  FlushLog(program);
  return WriteBytes(program, bytes);
}

bool GatheredTooLong(Program& program) {
  return !program.log.gathered.empty() &&
         program.system.MonotonicMilliseconds() - program.log.gatheredSinceMs >= kGatherMs;
}

// Whole lines of the status, which owe `reports` write-error reports if they cannot be
// written.
void Gather(Program& program, std::string_view lines, int reports) {
  LogFile& log = program.log;
  if (log.gathered.empty()) log.gatheredSinceMs = program.system.MonotonicMilliseconds();
  log.gathered += lines;
  log.gatheredReports += reports;
  if (log.gathered.size() >= kGatherBytes || GatheredTooLong(program)) FlushLog(program);
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// head TAB date TAB time TAB, with the current date and time, as start and stop lines begin.
std::string StampedHead(Program& program, std::string_view head) {
  LocalDateTime now = program.system.Now();
  std::string line(head);
  line += TAB;
  line += LogDate(program, now);
  line += TAB;
  line += LogTime(now, ':');
  line += TAB;
  return line;
}

std::string StopLine(Program& program, std::string_view reason) {
  std::string line = StampedHead(program, "Log stopped:");
  line += reason;
  line += CRLF;
  line += CRLF;
  return line;
}

// A file that the caller of LogStatusLines has read already.
struct KnownFile {
  std::string_view path;
  const FileInfo& info;
};

// TAB, size right-aligned to 10 then " bytes", TAB date, TAB time of the file at path.
// A path that cannot be looked up gives no details; the line itself is still written.
std::string Details(Program& program, const std::string& path, const KnownFile* known) {
  FileInfo info;
  if (known != nullptr && text::EqualsNoCase(known->path, path)) {
    info = known->info;
  } else if (program.fs.GetFileInfo(path, &info) != ERR_NONE) {
    return {};
  }
  // A directory's length says nothing about its contents.
  int64_t size = (info.attributes & ATTR_DIRECTORY) ? 0 : info.length;
  char sizeText[32];
  std::snprintf(sizeText, sizeof sizeText, "%10lld", static_cast<long long>(size));
  LocalDateTime when = program.fs.ToLocal(info.modified);
  std::string details;
  details += TAB;
  details += sizeText;
  details += " bytes";
  details += TAB;
  details += LogDate(program, when);
  details += TAB;
  details += LogTime(when, program.system.TimeSeparator());
  return details;
}

bool WantsDetails(Program& program, const std::string& verb) {
  return program.state.logDetails && !text::EqualsNoCase(verb, "Creating:") &&
         !text::EqualsNoCase(verb, "Log file:");
}

// force: the status names a copy that takes long enough to be seen whatever the rate.
void RepaintStatus(Program& program, bool force) {
  MainWindow& main = program.main;
  int64_t now = program.system.MonotonicMilliseconds();
  // While work runs fast the labels are painted at most every 20 ms; the idle status
  // is always painted, so the last state is never left unpainted.
  if (!force && program.state.appState != APP_STATE_IDLE &&
      program.log.lastRepaintMs > now - kRepaintIntervalMs) {
    return;
  }
  program.log.lastRepaintMs = now;
  main.lblSource.Repaint();
  main.lblSourceFile.Repaint();
  main.lblDest.Repaint();
  main.lblDestFile.Repaint();
}

}  // namespace

std::string LogDate(Program& program, const LocalDateTime& when) {
  char separator = program.system.DateSeparator();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%c%02d%c%02d", when.year, separator, when.month,
                separator, when.day);
  return buffer;
}

std::string LogTime(const LocalDateTime& when, char separator) {
  std::string out = TwoDigits(when.hour);
  out += separator;
  out += TwoDigits(when.minute);
  out += separator;
  out += TwoDigits(when.second);
  return out;
}

namespace {

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// text as the log writes it: itself, unless it holds a control character (the usual
// case costs no copy).
const std::string& AsLogged(const std::string& text, std::string* escaped) {
  if (std::none_of(text.begin(), text.end(), IsControl)) return text;
  *escaped = LoggedName(text);
  return *escaped;
}

}  // namespace

std::string LoggedName(std::string_view name) {
  std::string out(name);
  std::replace_if(out.begin(), out.end(), IsControl, '?');
  return out;
}

void FlushLog(Program& program) {
  LogFile& log = program.log;
  if (log.gathered.empty()) return;
  // Taken first: the error reports below are message boxes, which flush again.
  std::string lines = std::move(log.gathered);
  int reports = log.gatheredReports;
  log.gathered.clear();
  log.gatheredReports = 0;
  if (WriteBytes(program, lines) == ERR_NONE) return;
  for (int i = 0; i < reports; ++i) ShowLogWriteError(program);
}

int LogFlushingUi::MessageBox(std::string_view text, int style, std::string_view caption) {
  FlushLog(program_);
  return target_.MessageBox(text, style, caption);
}

void LogFlushingUi::DoEvents() {
  // Input let through may untick the log or close the program: both flush themselves.
  if (GatheredTooLong(program_)) FlushLog(program_);
  target_.DoEvents();
}

void LogFlushingUi::ShowModal(Form& form) {
  FlushLog(program_);
  target_.ShowModal(form);
}

void LogFlushingUi::EndProgram(int exitStatus) {
  FlushLog(program_);
  target_.EndProgram(exitStatus);
}

void ShowLogWriteError(Program& program, ErrorCode error) {
  program.outcome.errorReported = true;
  std::string message = "Error writing log to " +
                        text::WithDriveUpper(PathAsOnDisk(program.fs, program.state.logFilePath));
  // As the system's own tools refuse a log that someone else could redirect.
  if (error == ERR_LINK_REFUSED) {
    message += std::string(1, LF) + "The log is not opened: it is a link.";
  } else if (error == ERR_UNSAFE_PLACE) {
    message += std::string(1, LF) + "The log is not opened: another user may change the" + LF +
               "directories on its way (one they may write that is not sticky, or a link).";
  }
  program.ui.MessageBox(message, MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
}

void CloseLog(Program& program) {
  FlushLog(program);
  if (!program.log.file) return;
  (void)program.log.file->Close();
  program.log.file.reset();
}

ErrorCode WriteStopLineAndClose(Program& program, std::string_view reason) {
  ErrorCode error = WriteNow(program, StopLine(program, reason));
  if (program.log.file) {
    ErrorCode closeError = program.log.file->Close();
    if (error == ERR_NONE) error = closeError;
    program.log.file.reset();
  }
  return error;
}

void OnLogToggled(Program& program) {
  // The stop line fails quietly when no log is open, which is the usual case here.
  (void)WriteStopLineAndClose(program, "interactively");
  if (!program.main.chkLog.value()) return;

  SharedState& state = program.state;
  TextMode mode =
      state.logState <= LOG_STATE_CMDLINE_APPEND ? TextMode::kAppend : TextMode::kCreate;
  std::unique_ptr<TextFile> file;
  ErrorCode error = program.fs.OpenTextFile(state.logFilePath, mode, &file);
  if (error == ERR_NONE) program.log.file = std::move(file);

  std::string line = StampedHead(program, "Log started:");
  switch (state.logState) {
    case LOG_STATE_SCRIPT_APPEND:
    case LOG_STATE_SCRIPT_NEW:
      line += "by script";
      break;
    case LOG_STATE_CMDLINE_APPEND:
      line += "by command line";
      state.logState = LOG_STATE_APPEND;
      break;
    case LOG_STATE_CMDLINE_NEW:
      line += "by command line";
      state.logState = LOG_STATE_NEW;
      break;
    default:
      line += "interactively";
      break;
  }
  if (program.mode.dryRun) line += " (dry run)";
  line += CRLF;
  ErrorCode writeError = WriteNow(program, line);
  if (error != ERR_NONE || writeError != ERR_NONE) ShowLogWriteError(program, error);
}

void WriteLogLine(Program& program, std::string_view line) {
  if (!program.main.chkLog.value()) return;
  std::string bytes(line);
  bytes += CRLF;
  // Lines other than the status (errors, script lines) are rare: they go out at once.
  if (WriteNow(program, bytes) != ERR_NONE) ShowLogWriteError(program);
}

namespace {

void LogStatus(Program& program, const KnownFile* known) {
  MainWindow& main = program.main;
  LogFile& log = program.log;
  const std::string& source = main.lblSource.caption();
  bool logging = main.chkLog.value();
  // The paths are looked at for what the log cannot hold only when there is a log.
  std::string escapedSource, escapedDest;
  const std::string& sourceFile = logging ? AsLogged(main.lblSourceFile.caption(), &escapedSource)
                                          : main.lblSourceFile.caption();
  const std::string& dest = main.lblDest.caption();
  const std::string& destFile =
      logging ? AsLogged(main.lblDestFile.caption(), &escapedDest) : main.lblDestFile.caption();
  bool twoPath = text::EqualsNoCase(dest, "to:");

  // Both parts go out in one write; a failure is reported once for each part in it,
  // as if each had been written on its own.
  std::string bytes;
  int parts = 0;
  std::string details;
  bool lineBegun = false;  // a two-path line whose destination part must end it
  if (logging && !source.empty()) {
    std::string sourceLine = source + sourceFile;
    if (!text::EqualsNoCase(sourceLine, log.lastSourceLine)) {
      bytes += source;
      bytes += TAB;
      bytes += sourceFile;
      if (WantsDetails(program, source)) {
        details = Details(program, main.lblSourceFile.caption(), known);
      }
      bytes += TAB;
      if (!twoPath) {
        bytes += details;
        bytes += CRLF;
      }
      lineBegun = twoPath;
      ++parts;
      log.lastSourceLine = std::move(sourceLine);
    }
  }
  if (logging && !dest.empty()) {
    std::string destLine = dest + destFile;
    // A repeat of the last destination is left out, but never from a line just begun.
    if (lineBegun || !text::EqualsNoCase(destLine, log.lastDestLine)) {
      if (!twoPath) {
        bytes += dest;
        bytes += TAB;
      }
      bytes += destFile;
      if (twoPath && program.state.logDetails) bytes += details;
      bytes += CRLF;
      ++parts;
      log.lastDestLine = std::move(destLine);
    }
  }
  if (parts > 0) Gather(program, bytes, parts);

  bool longCopy = twoPath && known != nullptr && known->info.length >= kLongCopyBytes;
  // A long copy keeps the walk away for a while, and an idle program may stay so for
  // long: what led up to either is written now.
  if (longCopy || program.state.appState == APP_STATE_IDLE) FlushLog(program);
  RepaintStatus(program, longCopy);
}

}  // namespace

void LogStatusLines(Program& program) {
  LogStatus(program, nullptr);
}

void LogStatusLines(Program& program, std::string_view path, const FileInfo& info) {
  const KnownFile known{path, info};
  LogStatus(program, &known);
}

}  // namespace mivex
