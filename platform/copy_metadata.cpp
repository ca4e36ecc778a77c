#include "platform/copy_metadata.h"

#include <errno.h>
#include <sys/stat.h>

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

}  // namespace mivex
