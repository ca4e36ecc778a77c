// Modification times compared at the step in which the file systems keep them: a copy
// that the destination could store only rounded has the same time as its source.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace mivex {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// True when source is later than destination by at least the coarser of the two
// files' time resolutions: a time that one of them rounded (down, or up as FAT does)
// is the same time, in either direction.
bool IsNewer(const FileInfo& source, const FileInfo& destination);

// The step in nanoseconds in which a file system stores times, told from what it kept of
// the times set (each with odd seconds and odd nanoseconds): the smallest step to which
// every time was rounded down or up. 0 when no step explains what was kept.
int64_t ResolutionFromReadBack(const std::vector<FileTime>& set, const std::vector<FileTime>& kept);

// Sets known times on a file of our own in the directory open as descriptor and reads
// them back. 0 when that cannot be done (a directory we may not write, a file system
// that ignores the times).
int64_t ProbeTimeResolution(int directory);

// The resolution of each file system, probed once, the first time it is asked for.
// Where the probe cannot write (a read-only directory), it is tried again in a few other
// directories; until it succeeds, times there are compared exactly.
class TimeResolutions {
 public:
  // descriptorOf gives an open descriptor of a host directory (or -1), valid until the
  // next call.
  explicit TimeResolutions(std::function<int(const std::string&)> descriptorOf)
      : descriptorOf_(std::move(descriptorOf)) {}
  // device is the file system's, directory one of its directories.
  int64_t Of(dev_t device, const std::string& directory);

 private:
  std::function<int(const std::string&)> descriptorOf_;
  struct Known {
    dev_t device;
    int64_t resolution;  // 0 while no probe succeeded
    int attempts;
    std::string lastTried;
  };
  std::vector<Known> known_;
};

}  // namespace mivex
