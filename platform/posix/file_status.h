// What the program knows of a file, read from the host's status of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_system.h"

namespace mivex {

inline FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

inline FileInfo InfoOf(const struct stat& status) {
  FileInfo info;
  info.kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
              : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
              : S_ISLNK(status.st_mode) ? EntryKind::kLink
                                        : EntryKind::kSpecial;
  info.length = status.st_size;
  info.modified = {status.st_mtim.tv_sec, static_cast<int32_t>(status.st_mtim.tv_nsec)};
  info.changed = {status.st_ctim.tv_sec, static_cast<int32_t>(status.st_ctim.tv_nsec)};
  info.links = static_cast<uint64_t>(status.st_nlink);
  info.identity = IdentityOf(status);
  info.names = static_cast<uint32_t>(status.st_nlink);
  return info;
}

}  // namespace mivex
