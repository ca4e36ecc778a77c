// Modification times compared at the step in which the file systems keep them: a copy
// that the destination could store only rounded has the same time as its source.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/posix/unique_fd.h"

namespace mivex {

// How long in nanoseconds until the file found as status is settled: until a write to it
// can no longer leave its change time (nor, where that is not ahead of the clock, its
// modification time) as it is, on a file system that keeps times in
// steps of resolution; 0 when it is settled now. A copy begun before then could not tell
// a write made in the same step from none ("racily clean"). A change time far ahead of
// this machine's clock (a share's) is waited for no longer than one step and two ticks.
int64_t UntilSettled(const struct stat& status, int64_t resolution);

// Waits until the file open as descriptor, found as *status, is settled, and finds its
// status again. False when it changed meanwhile (or cannot be looked at).
bool WaitUntilSettled(int descriptor, struct stat* status, int64_t resolution);

// Whether a and b are the same file with the same length and times, change time included
// unless the number of its names changed (which changes that time too).
bool SameStatus(const struct stat& a, const struct stat& b);

// The step in nanoseconds in which a file system stores times, told from what it kept of
// the times set (each with odd seconds and odd nanoseconds): the smallest step to which
// every time was rounded down or up. 0 when no step explains what was kept.
int64_t ResolutionFromReadBack(const std::vector<FileTime>& set, const std::vector<FileTime>& kept);

// Sets known times on a file of our own in the directory open as descriptor and reads
// them back. 0 when that cannot be done (a directory we may not write, a file system
// that ignores the times).
int64_t ProbeTimeResolution(int directory);

// The step told without writing anything (a dry run): FAT's by the file system's type,
// else the coarsest step that every time already kept in the directory open as
// descriptor and a few of its entries is a whole multiple of (the change times, which
// the kernel sets from its clock, show a fine step at once). 0 when nothing can be read.
int64_t InferTimeResolution(int directory);

// How a file system's time step is found.
enum class DiskProbes {
  kMayWrite,  // by setting times on a file of our own (ProbeTimeResolution)
  kReadOnly,  // from what is on the disk already (InferTimeResolution)
};

// The resolution of each file system, probed once, the first time it is asked for.
// Where the probe cannot write (a read-only directory), it is tried again in a few other
// directories; until it succeeds, times there are compared exactly.
class TimeResolutions {
 public:
  // descriptorOf gives an open descriptor of a host directory (or none).
  explicit TimeResolutions(std::function<SharedFd(const std::string&)> descriptorOf,
                           DiskProbes probes = DiskProbes::kMayWrite)
      : descriptorOf_(std::move(descriptorOf)), probes_(probes) {}
  // device is the file system's, directory one of its directories.
  int64_t Of(dev_t device, const std::string& directory);

 private:
  std::function<SharedFd(const std::string&)> descriptorOf_;
  DiskProbes probes_;
  struct Known {
    dev_t device;
    int64_t resolution;  // 0 while no probe succeeded
    int attempts;
    std::string lastTried;
  };
  std::vector<Known> known_;
};

}  // namespace mivex
