// What a copy carries over from its source besides the bytes.
#pragma once

#include <sys/stat.h>

namespace mivex {

// What a new file made in a directory has from the start, before anything is set on it.
struct NewFileDefaults {
  gid_t group = 0;          // its group: ours, or the directory's where it is set-group-ID
  bool inheritsAcl = true;  // whether the directory may hand it an ACL (a default ACL)
};
// The defaults of the directory open as descriptor; false when they cannot be found.
bool FindNewFileDefaults(int directory, NewFileDefaults* out);

// Gives the open copy output what the open source input (found as source) has besides
// its bytes, all through the descriptors, so that a copy not yet named takes its name
// complete: owner and group (run as root; otherwise the group where the user belongs
// to it), the permission bits whatever the umask (set-user-ID and set-group-ID only
// together with the owner and group they belong to), extended attributes (those that
// the system's xattr.conf lets a copy take), the POSIX ACL and a directory's default
// ACL, and the access and modification times of source. Both may be directories.
// cannotHold (KEEPS_ bits of file_system.h) is what the destination is known not to
// hold; *notKept gets the KEEPS_ bits that the source has and the copy could not be
// given. Where the ACL is not kept, the permission bits give no one more than it did.
// fresh, when given, is what output had as a new file: what it has already is not set
// again. Returns 0 or the errno of setting the times.
int CarryMetadata(int input, int output, const struct stat& source, const NewFileDefaults* fresh,
                  unsigned cannotHold, unsigned* notKept);
// Gives the link name in directory source's times and, run as root, its owner and
// group (run as another user, the group where the user belongs to it), never through
// the link. Nothing where the disk is a FUSE share: its server
// may set them on what the link points to. A refusal leaves the link as made: its own
// time is then newer than the source's, so that it is not copied again.
void CarryLinkMetadata(int directory, const char* name, const struct stat& source);

}  // namespace mivex
