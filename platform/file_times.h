// Modification times compared as the file systems keep them: in steps, a time that one
// of them rounded being the same time.
#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace mivex {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// later - earlier in nanoseconds, clamped to some seconds either way (far enough apart
// that no step matters), so that it cannot overflow.
int64_t TimeDifference(FileTime later, FileTime earlier);

// True when source is later than destination by at least the coarser of the two
// files' time resolutions: a time that one of them rounded (down, or up as FAT does)
// is the same time, in either direction.
bool IsNewer(const FileInfo& source, const FileInfo& destination);

}  // namespace mivex
