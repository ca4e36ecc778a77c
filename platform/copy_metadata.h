// What a copy carries over from its source besides the bytes.
#pragma once

#include <sys/stat.h>

namespace mivex {

// Gives the open copy output the permission bits of source (read, write and execute for
// owner, group and others) exactly, whatever the umask, and its access and modification
// times. A destination that cannot hold permission bits (FAT) keeps its own, silently;
// the owner is never changed. Returns 0 or the errno of setting the times.
int CarryMetadata(int output, const struct stat& source);
// Only the permission bits, as CarryMetadata gives them.
void CarryPermissions(int descriptor, const struct stat& source);

}  // namespace mivex
