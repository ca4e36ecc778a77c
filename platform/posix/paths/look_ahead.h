// Lookups made ahead of the asking. A walk that compares two trees asks, for every
// name of a listing, for that name in the listed directory and in the one it is
// compared with; so the names after it are looked up in a batch, in both directories
// side by side, and each result is used once, soon after.
//
// A batch is sized to how long a lookup takes on these disks, so that it is ready
// well within the time its results are trusted, and that time counts from when the
// batch was complete: a slow disk (a network share) gets smaller batches, never stale
// ones.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/paths/directory_handles.h"
#include "platform/posix/paths/stat_helper.h"

namespace mivex {

class LookAhead {
 public:
  // How long the results of a batch are trusted once it is complete.
  static constexpr int64_t kFreshMilliseconds = 100;
  // The batch sizes, and the time a batch should take at most.
  static constexpr size_t kLargest = 1024;
  static constexpr size_t kSmallest = 32;
  static constexpr int64_t kBatchMilliseconds = 20;
  // A batch is split among helper threads only where that wins: while a lookup takes at
  // least this long (one that waits on a disk or a share), or when the batch has at
  // least this many names. A lookup the cache answers takes a microsecond or two, and
  // the few wake-ups of the helpers pay only over many of them.
  static constexpr int64_t kSplitFromMicroseconds = 10;
  static constexpr size_t kSplitFromNames = 512;

  // clock: monotonic milliseconds.
  LookAhead(DirectoryHandles& handles, std::function<int64_t()> clock)
      : handles_(handles), clock_(std::move(clock)) {}

  // The names a listing of files in directory returned, in the order the walk asks:
  // a listing's order (text::SortNoCase), in which they are looked for.
  void NoteListedNames(const std::string& directory, const std::vector<std::string>& names);
  // The lstat of name in directory from a batch, looking the batch up now when name is
  // one of the listing's: false when there is none to give (ask the disk).
  bool Take(const std::string& directory, const std::string& name, struct stat* status, int* error);
  // Our own change to name in directory: a lookup made ahead for it is void.
  void Forget(const std::string& directory, const std::string& name);
  // How many of the names looked up ahead in directory, and not asked for yet, were
  // missing there: the new files a walk is about to make in it.
  size_t MissingAhead(const std::string& directory);

  // How many names the next batch looks up (for the tests).
  size_t batchSize() const { return batchSize_; }
  // Whether the latest batch found lookups slow, so that the next is split among the
  // helper threads whatever its size (for the tests).
  bool slow() const { return slow_; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct Batch {
    std::string directory;
    int64_t readyAt = 0;  // when its lookups were complete
    // The lookups of listed_[begin, begin + results.size()); one used or made void is taken.
    size_t begin = 0;
    std::vector<StatResult> results;
    std::vector<bool> taken;
    size_t missing = 0;  // entries not taken that were found missing (ENOENT)
  };
  Batch* Fresh(const std::string& directory, int64_t now);
  // The lookup of listed_[position] in batch, or null when the batch has none to give.
  static StatResult* Entry(Batch& batch, size_t position);
  void Store(const std::string& directory, int64_t readyAt, size_t begin,
             std::vector<StatResult> results, size_t skip);
  // Where name stands in the latest listing, kNone when it is not one of its names.
  size_t Position(std::string_view name);

  DirectoryHandles& handles_;
  std::function<int64_t()> clock_;
  std::vector<std::string> listed_;
  // The walk asks for the names in listing order, each in both trees: where it asked last.
  size_t hint_ = 0;
  std::string listedDirectory_;  // where the latest listing was made
  std::string partner_;          // the directory it is compared with
  std::vector<Batch> batches_;   // at most two directories: the two trees compared
  size_t batchSize_ = kLargest;
  bool slow_ = false;  // until a batch shows them to be
  std::array<std::unique_ptr<StatHelper>, 3> helpers_;
};

}  // namespace mivex
