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
// Gives the link name in directory source's times and, run as root, its owner and
// group (run as another user, the group where the user belongs to it), never through
// the link. Nothing where the disk is a FUSE share: its server
// may set them on what the link points to. A refusal leaves the link as made: its own
// time is then newer than the source's, so that it is not copied again.
void CarryLinkMetadata(int directory, const char* name, const struct stat& source);

}  // namespace mivex
