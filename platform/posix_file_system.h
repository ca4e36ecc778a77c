// The file system over the host's POSIX calls and the drive table.
#pragma once

#include <memory>

#include "platform/drive_table.h"
#include "platform/file_system.h"

namespace mivex {

std::unique_ptr<FileSystem> MakePosixFileSystem(DriveTable table);

// The one place where errno becomes an error number of the program.
ErrorCode ErrorFromErrno(int error);

}  // namespace mivex
