// What one run did, counted while it runs and told in one line when it ends: a run is
// a Copy or Move button's operation, or a script from its start to its end.
#pragma once

#include <cstdint>
#include <string>

namespace mivex {

class Program;

struct RunSummary {
  bool counting = false;
  int64_t copied = 0;
  int64_t skipped = 0;
  int64_t ignored = 0;
  int64_t deleted = 0;
  int64_t errors = 0;
  int64_t bytes = 0;  // copied
  bool cancelled = false;
  int64_t startedMilliseconds = 0;
};

enum class FileOutcome { kCopied, kSkipped, kIgnored };

// Starts counting, unless the run is counting already (a script's second COPY).
void BeginRunSummary(Program& program);
// A file the transfer engine has dealt with; length is the file's.
void NoteFile(Program& program, FileOutcome outcome, int64_t length);
void NoteDeleted(Program& program);
void NoteError(Program& program);
// The user cancelled (Cancel, a close, a signal, a cancelled prompt or volume check): the
// exit status says so, and the run's summary too.
void NoteCancelled(Program& program);
// A run that took this long is told to the desktop at its end as well.
constexpr int64_t kNotifyAfterMilliseconds = 5000;

// Ends the run's count and shows its line in the main window and to program.onRunSummary
// (and to the desktop after a long run); nothing when no run was counting.
void EndRunSummary(Program& program);

// "Summary: copied 3, skipped 2, ignored 1, deleted 0, errors 0, bytes 1234, time 0:00:02",
// with " (dry run)" after it for a dry run and " (cancelled)" for a cancelled one. The words
// stay, for those who read it by program.
std::string RunSummaryText(const RunSummary& summary, int64_t elapsedMilliseconds, bool dryRun);

// A time as hours, minutes and seconds ("1:02:03"); below an hour without the hours
// ("2:03") where they are shown only when there are any.
enum class ClockHours { kAlways, kWhenAny };
std::string ClockText(int64_t seconds, ClockHours hours);

}  // namespace mivex
