// One run of the program: its own options, then the windows (Qt) or the console face,
// start-up, and the end with the run's exit status.
#pragma once

#include <functional>

#include "platform/file_system.h"

namespace mivex {

// A file system put between the program and the disks, given the disks'; the program
// itself puts none there.
using FileSystemLayer = std::function<FileSystem&(FileSystem& disks)>;

// Returns the exit status.
int RunProgram(int argc, char** argv, const FileSystemLayer& layer = {});

}  // namespace mivex
