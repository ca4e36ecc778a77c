// How far the whole operation is: the source tree is counted ahead on a thread of its
// own (a walk of listings and lookups, so the first copy never waits for it), and the
// files dealt with are set against that count for the status line and the caption.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "base/shared_state.h"
#include "core/engine/transfer_job.h"

namespace mivex {

class FileSystem;
class Program;

// The files matching a pattern below a directory, and their bytes, counted on a thread.
class JobCount {
 public:
  JobCount() = default;
  JobCount(const JobCount&) = delete;
  JobCount& operator=(const JobCount&) = delete;
  ~JobCount() { Stop(); }

  // Counts what a walk from sourceDir (ending with "\") could copy: the files matching
  // pattern, through the subdirectories when subdirs is set, leaving out the files that
  // rules ignore by name (temporary and backup files too when skipTempFiles), the
  // directories that rules' skipDirList names and rootDest itself. fs is used by the
  // thread alone until Stop.
  void Start(FileSystem& fs, std::string sourceDir, std::string pattern, bool subdirs,
             SharedState rules, bool skipTempFiles, std::string rootDest);
  // Stops the count where it is and waits for its thread.
  void Stop();
  // Waits for the count to end of itself.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  int64_t files() const { return files_.load(std::memory_order_relaxed); }
  int64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
  // The whole tree is counted: the totals grow no more.
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Walk(std::stop_token stop, FileSystem& fs, const std::string& top,
            const std::string& pattern, bool subdirs, const SharedState& rules, bool skipTempFiles,
            const std::string& rootDest);

  std::jthread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int64_t> files_{0};
  std::atomic<int64_t> bytes_{0};
};

struct JobProgress {
  bool active = false;
  bool counted = false;  // a count runs beside this operation
  JobCount count;
  int64_t filesDone = 0;
  int64_t bytesDone = 0;     // of the files dealt with, copied or not
  int64_t currentBytes = 0;  // copied so far of the file being copied
  int64_t startedMilliseconds = 0;
  int64_t captionMilliseconds = 0;  // when the caption last changed
};

// One operation's progress, from its start to its end (the outermost TransferDirectory):
// the count of what the job takes starts on program.countFs when the program has one.
class JobProgressScope {
 public:
  JobProgressScope(Program& program, const TransferJob& job);
  ~JobProgressScope();
  JobProgressScope(const JobProgressScope&) = delete;
  JobProgressScope& operator=(const JobProgressScope&) = delete;

 private:
  Program& program_;
};

// A file the job could copy dealt with (copied, or skipped as up to date), of length bytes.
void NoteJobFile(Program& program, int64_t length);
// How far the copy of a large file is: copied bytes of it so far.
void NoteJobPiece(Program& program, int64_t copied);

// "1,234/5,678 files  1.2/4.5 GiB  35 MiB/s  1:02 left"; a total still growing is marked
// "+", and the time left is told once it is known. Empty while no operation runs.
std::string JobProgressText(const Program& program);
// Done against the totals, 0 to 100 (by bytes, by files where there are no bytes);
// -1 when nothing is counted.
int JobPercent(const Program& program);

// The main window's caption while idle: "mivex", " (dry run)" for a dry run, and after a
// run its summary line (empty: none).
void ShowIdleCaption(Program& program, const std::string& summaryLine);

// Figures as the status line shows them: "1,234,567"; "4.5 GiB" in the unit of unitOf.
std::string GroupedNumber(int64_t value);
std::string SizeText(int64_t bytes, int64_t unitOf, bool withUnit);

}  // namespace mivex
