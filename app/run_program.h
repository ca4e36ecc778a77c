// One run of the program: its own options, then the windows (Qt) or the console face,
// start-up, and the end with the run's exit status.
#pragma once

#include <functional>

#include "platform/file_system.h"
#include "platform/posix/copy/copy_verification.h"

namespace mivex {

// A file system put between the program and the disks, given the disks'; the program
// itself puts none there.
using FileSystemLayer = std::function<FileSystem&(FileSystem& disks)>;

// Returns the exit status. beforeReadBack is told of each copy before it is read back
// (see ReadBackObserver); the program itself gives none.
int RunProgram(int argc, char** argv, const FileSystemLayer& layer = {},
               ReadBackObserver beforeReadBack = {});

}  // namespace mivex
