// The file system over the host's POSIX calls and the drive table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/posix/copy/copy_verification.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/time_resolution.h"

namespace mivex {

// clock: monotonic milliseconds (the system's clock), for the lookups made ahead and
// the directories kept open; the coarse monotonic clock when not given. wallClock:
// nanoseconds since the epoch, which a file's change times are compared with to tell
// one that may still be being written (a move copies it rather than renaming it); the
// real-time clock when not given. probes: whether finding a disk's time step may write
// there (not in a dry run). beforeReadBack: told of each copy before it is read back
// (see ReadBackObserver); the program gives none.
std::unique_ptr<FileSystem> MakePosixFileSystem(DriveTable table,
                                                std::function<int64_t()> clock = {},
                                                std::function<int64_t()> wallClock = {},
                                                DiskProbes probes = DiskProbes::kMayWrite,
                                                ReadBackObserver beforeReadBack = {});

}  // namespace mivex
