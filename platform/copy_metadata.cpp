#include "platform/copy_metadata.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace mivex {

void CarryPermissions(int descriptor, const struct stat& source) {
  // Set-user-ID and the like are left out: the copy may belong to someone else (root).
  // A refusal means the file system has no such bits; the copy is good without them.
  (void)fchmod(descriptor, source.st_mode & 0777);
}

int CarryMetadata(int output, const struct stat& source) {
  CarryPermissions(output, source);
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  return futimens(output, times) == 0 ? 0 : errno;
}

void CarryLinkMetadata(int directory, const char* name, const struct stat& source) {
  constexpr long kFuseMagic = 0x65735546;
  struct statfs disk;
  if (fstatfs(directory, &disk) == 0 && static_cast<long>(disk.f_type) == kFuseMagic) return;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  (void)utimensat(directory, name, times, AT_SYMLINK_NOFOLLOW);
  // Another user may give it only a group of theirs: refused otherwise, and it keeps
  // their own.
  const uid_t owner = geteuid() == 0 ? source.st_uid : static_cast<uid_t>(-1);
  (void)fchownat(directory, name, owner, source.st_gid, AT_SYMLINK_NOFOLLOW);
}

}  // namespace mivex
