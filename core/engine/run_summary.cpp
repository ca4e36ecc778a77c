/*
 * Keeps one run's tally in program.summary and turns it into a line of text when the run ends.
 * BeginRunSummary zeroes the tally and sets counting, the Note functions add to it, and
 * EndRunSummary clears counting and hands the same line to the window and the callback. Copied and
 * skipped files are also passed on to the job's progress.
 */
#include "core/engine/run_summary.h"

#include <cstdio>

#include "core/engine/job_progress.h"
#include "core/program.h"

namespace mivex {

void BeginRunSummary(Program& program) {
  if (program.summary.counting) return;
  // Also drops whatever NoteDeleted or NoteError added between runs, as they do not look at
  // counting.
  program.summary = RunSummary{};
  program.summary.counting = true;
  program.summary.startedMilliseconds = program.system.MonotonicMilliseconds();
  program.main.lblSummary.SetCaption("");
}

void NoteFile(Program& program, FileOutcome outcome, int64_t length) {
  RunSummary& summary = program.summary;
  switch (outcome) {
    case FileOutcome::kCopied:
      ++summary.copied;
      summary.bytes += length;
      break;
    case FileOutcome::kSkipped:
      ++summary.skipped;
      break;
    case FileOutcome::kIgnored:
      ++summary.ignored;
      // Not part of what the job can copy: its count leaves it out as well.
      return;
  }
  // A skipped file's length moves the progress on, though it is left out of summary.bytes.
  NoteJobFile(program, length);
}

void NoteDeleted(Program& program) {
  ++program.summary.deleted;
}

void NoteError(Program& program) {
  ++program.summary.errors;
}

void NoteCancelled(Program& program) {
  program.outcome.cancelled = true;
  // Outside a run only the outcome is marked, so a finished run's tally stays as it was told.
  if (program.summary.counting) program.summary.cancelled = true;
}

void EndRunSummary(Program& program) {
  RunSummary& summary = program.summary;
  if (!summary.counting) return;
  // Cleared before the calls below, so that a second end reached from them returns at once.
  summary.counting = false;
  const int64_t elapsed = program.system.MonotonicMilliseconds() - summary.startedMilliseconds;
  const std::string line = RunSummaryText(summary, elapsed, program.mode.dryRun);
  ShowIdleCaption(program, line);
  program.main.lblSummary.SetCaption(line);
  if (program.onRunSummary) program.onRunSummary(line);
  // A short run ends before its user has looked away.
  if (elapsed >= kNotifyAfterMilliseconds && !program.closeRequested) {
    program.ui.NotifyDesktop(summary.cancelled ? "mivex: run cancelled" : "mivex: run finished",
                             line);
  }
}

std::string RunSummaryText(const RunSummary& summary, int64_t elapsedMilliseconds, bool dryRun) {
  // Part seconds are dropped: 2999 ms reads 0:00:02.
  std::string line = "Summary: copied " + std::to_string(summary.copied) + ", skipped " +
                     std::to_string(summary.skipped) + ", ignored " +
                     std::to_string(summary.ignored) + ", deleted " +
                     std::to_string(summary.deleted) + ", errors " +
                     std::to_string(summary.errors) + ", bytes " + std::to_string(summary.bytes) +
                     ", time " + ClockText(elapsedMilliseconds / 1000, ClockHours::kAlways);
  if (dryRun) line += " (dry run)";
  if (summary.cancelled) line += " (cancelled)";
  return line;
}

std::string ClockText(int64_t seconds, ClockHours hours) {
  const long long whole = seconds;
  char text[64];
  // 125 seconds give "2:05" here; 3600 take the other branch and give "1:00:00".
  if (hours == ClockHours::kWhenAny && whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    // Hours are not wrapped into days: 90000 seconds give "25:00:00".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  }
  return text;
}

}  // namespace mivex
