#include "core/engine/job_progress.h"

#include <vector>

#include "base/text.h"
#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/program.h"
#include "platform/quiet_thread.h"

namespace mivex {

namespace {

constexpr int64_t kCaptionMilliseconds = 250;
constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};

int UnitIndex(int64_t bytes) {
  int unit = 0;
  for (int64_t scaled = bytes; scaled >= 1024 && unit < 4; scaled /= 1024) ++unit;
  return unit;
}

std::string Scaled(int64_t bytes, int unit) {
  if (unit == 0) return std::to_string(bytes);
  const double value = static_cast<double>(bytes) / static_cast<double>(int64_t{1} << (10 * unit));
  // One decimal while it says something, none once the figure is large.
  const int64_t tenths = static_cast<int64_t>(value * 10 + 0.5);
  if (tenths >= 1000) return std::to_string(tenths / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string IdleCaption(const Program& program) {
  return program.mode.dryRun ? std::string(PROGRAM_TITLE) + " (dry run)" : PROGRAM_TITLE;
}

void ShowBusyCaption(Program& program) {
  JobProgress& progress = program.progress;
  const int percent = JobPercent(program);
  if (percent < 0) return;
  std::string caption = std::string(PROGRAM_TITLE) + " - " + std::to_string(percent) + "%";
  if (!progress.count.done()) caption += " (counting)";
  if (program.mode.dryRun) caption += " (dry run)";
  program.main.SetCaption(std::move(caption));
}

}  // namespace

void JobCount::Start(FileSystem& fs, std::string sourceDir, std::string pattern, bool subdirs,
                     SharedState rules, bool skipTempFiles, std::string rootDest) {
  Stop();
  done_ = false;
  files_ = 0;
  bytes_ = 0;
  // A thread of its own that takes no signals: a cancel must reach the one that asks.
  // Without a thread (a process limit) nothing is counted: the totals are not shown.
  (void)StartQuietThread(
      [this, &fs, sourceDir = std::move(sourceDir), pattern = std::move(pattern), subdirs,
       rules = std::move(rules), skipTempFiles,
       rootDest = std::move(rootDest)](std::stop_token stop) {
        Walk(stop, fs, sourceDir, pattern, subdirs, rules, skipTempFiles, rootDest);
        // Nothing of the drives stays open once the count is over: their disks can go.
        fs.ReleaseDirectories();
        done_.store(!stop.stop_requested(), std::memory_order_release);
      },
      &thread_);
}

void JobCount::Stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void JobCount::Walk(std::stop_token stop, FileSystem& fs, const std::string& top,
                    const std::string& pattern, bool subdirs, const SharedState& rules,
                    bool skipTempFiles, const std::string& rootDest) {
  // The directories still to count, the next last: a list of its own instead of the
  // thread's stack, which no depth of tree may exhaust.
  std::vector<std::string> pending{top};
  std::vector<std::string> names;
  std::vector<std::string> subdirectories;
  while (!pending.empty() && !stop.stop_requested()) {
    const std::string directory = std::move(pending.back());
    pending.pop_back();
    if (MatchesSkipDir(rules, directory)) continue;
    if (fs.ListEntries(directory, pattern, &names, subdirs ? &subdirectories : nullptr) !=
        ERR_NONE) {
      continue;
    }
    for (const std::string& name : names) {
      if (stop.stop_requested()) return;
      if (IgnoredByName(rules, skipTempFiles, name)) continue;
      FileInfo info;
      if (fs.GetFileInfo(directory + name, &info) != ERR_NONE) continue;
      bytes_.fetch_add(info.length, std::memory_order_relaxed);
      files_.fetch_add(1, std::memory_order_relaxed);
    }
    if (!subdirs) continue;
    // In reverse, so that they are counted in the listing's order.
    for (auto name = subdirectories.rbegin(); name != subdirectories.rend(); ++name) {
      std::string below = directory + *name + '\\';
      if (text::EqualsNoCase(below, rootDest)) continue;  // the destination inside the source
      pending.push_back(std::move(below));
    }
  }
}

JobProgressScope::JobProgressScope(Program& program, const TransferJob& job) : program_(program) {
  BeginRunSummary(program);
  JobProgress& progress = program.progress;
  progress.active = true;
  progress.filesDone = 0;
  progress.bytesDone = 0;
  progress.startedMilliseconds = program.system.MonotonicMilliseconds();
  progress.captionMilliseconds = progress.startedMilliseconds - kCaptionMilliseconds;
  progress.counted = program.countFs != nullptr;
  if (progress.counted) {
    SharedState rules;
    rules.skipTypeList = program.state.skipTypeList;
    rules.skipFileList = program.state.skipFileList;
    rules.skipDirList = program.state.skipDirList;
    progress.count.Start(*program.countFs, job.sourceDir, job.options.filespec,
                         job.options.subdirectories, std::move(rules), job.options.skipTemporary,
                         job.destDir);
  }
}

JobProgressScope::~JobProgressScope() {
  program_.progress.count.Stop();
  // A script's next command starts from what this one reached, not from a caption
  // shown some files before its end.
  if (program_.progress.count.done()) ShowBusyCaption(program_);
  program_.progress.active = false;
}

void NoteJobFile(Program& program, int64_t length) {
  JobProgress& progress = program.progress;
  if (!progress.active) return;
  ++progress.filesDone;
  progress.bytesDone += length;
  progress.currentBytes = 0;
  const int64_t now = program.system.MonotonicMilliseconds();
  if (now - progress.captionMilliseconds < kCaptionMilliseconds) return;
  progress.captionMilliseconds = now;
  ShowBusyCaption(program);
}

void NoteJobPiece(Program& program, int64_t copied) {
  JobProgress& progress = program.progress;
  if (!progress.active) return;
  progress.currentBytes = copied;
  // A piece is large and the status row shows each one: the caption keeps pace with it.
  progress.captionMilliseconds = program.system.MonotonicMilliseconds();
  ShowBusyCaption(program);
}

int JobPercent(const Program& program) {
  const JobProgress& progress = program.progress;
  if (!progress.active || !progress.counted) return -1;
  const int64_t bytes = progress.count.bytes();
  const int64_t files = progress.count.files();
  int64_t percent = 0;
  if (bytes > 0) {
    percent = (progress.bytesDone + progress.currentBytes) * 100 / bytes;
  } else if (files > 0) {
    percent = progress.filesDone * 100 / files;
  }
  return static_cast<int>(percent > 100 ? 100 : percent);
}

std::string JobProgressText(const Program& program) {
  const JobProgress& progress = program.progress;
  if (!progress.active) return {};
  const bool counted = progress.counted;
  const bool growing = counted && !progress.count.done();
  const char* mark = growing ? "+" : "";
  const int64_t filesTotal = counted ? progress.count.files() : 0;
  const int64_t bytesDone = progress.bytesDone + progress.currentBytes;
  const int64_t bytesTotal = counted ? progress.count.bytes() : 0;

  // Appended piece by piece: GCC 12 at -O3 takes "literal" + string for an overlap.
  std::string text = GroupedNumber(progress.filesDone);
  if (counted) text.append("/").append(GroupedNumber(filesTotal)).append(mark);
  text.append(" files  ").append(SizeText(bytesDone, counted ? bytesTotal : bytesDone, !counted));
  if (counted) {
    text.append("/").append(SizeText(bytesTotal, bytesTotal, false)).append(mark);
    text.append(" ").append(kUnits[UnitIndex(bytesTotal)]);
  }

  const int64_t elapsed = program.system.MonotonicMilliseconds() - progress.startedMilliseconds;
  if (elapsed >= 1000 && bytesDone > 0) {
    const int64_t rate = bytesDone * 1000 / elapsed;
    text.append("  ").append(SizeText(rate, rate, true)).append("/s");
    if (counted && !growing && rate > 0 && bytesTotal >= bytesDone) {
      text.append("  ")
          .append(ClockText((bytesTotal - bytesDone) / rate, ClockHours::kWhenAny))
          .append(" left");
    }
  }
  return text;
}

void ShowIdleCaption(Program& program, const std::string& summaryLine) {
  std::string caption = IdleCaption(program);
  constexpr std::string_view kLead = "Summary: ";
  if (!summaryLine.empty()) {
    std::string_view told(summaryLine);
    if (told.starts_with(kLead)) told.remove_prefix(kLead.size());
    // The summary already says whether it was a dry run.
    caption = std::string(PROGRAM_TITLE) + " - " + std::string(told);
  }
  program.main.SetCaption(std::move(caption));
}

std::string GroupedNumber(int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > (digits[0] == '-' ? 1 : 0); at -= 3) {
    digits.insert(static_cast<size_t>(at), 1, ',');
  }
  return digits;
}

std::string SizeText(int64_t bytes, int64_t unitOf, bool withUnit) {
  const int unit = UnitIndex(unitOf);
  std::string text = Scaled(bytes, unit);
  if (withUnit) text += std::string(" ") + kUnits[unit];
  return text;
}

}  // namespace mivex
