#include "platform/posix_file_system.h"

// Placeholder until this unit is written.
namespace mivex {

std::unique_ptr<FileSystem> MakePosixFileSystem(DriveTable) { return nullptr; }
ErrorCode ErrorFromErrno(int) { return ERR_GENERAL; }

}  // namespace mivex
