#include "platform/file_times.h"

#include <algorithm>

namespace mivex {

namespace {

// Far enough apart that no resolution matters; nearer times are compared in nanoseconds,
// which cannot overflow then.
constexpr int64_t kFarApartSeconds = 10;

}  // namespace

int64_t TimeDifference(FileTime later, FileTime earlier) {
  // The seconds apart, in unsigned arithmetic: no overflow whatever the times.
  const bool ahead = later.seconds >= earlier.seconds;
  const uint64_t apart =
      ahead ? static_cast<uint64_t>(later.seconds) - static_cast<uint64_t>(earlier.seconds)
            : static_cast<uint64_t>(earlier.seconds) - static_cast<uint64_t>(later.seconds);
  if (apart > kFarApartSeconds) {
    return (ahead ? 1 : -1) * kFarApartSeconds * kNanosecondsPerSecond;
  }
  return (later.seconds - earlier.seconds) * kNanosecondsPerSecond +
         (later.nanoseconds - earlier.nanoseconds);
}

bool IsNewer(const FileInfo& source, const FileInfo& destination) {
  int64_t resolution = std::max<int64_t>({source.timeResolution, destination.timeResolution, 1});
  return TimeDifference(source.modified, destination.modified) >= resolution;
}

}  // namespace mivex
