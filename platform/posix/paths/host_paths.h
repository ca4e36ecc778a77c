// The one place where the program names a file to the system by its host path, the
// text from the root (or the working directory) that the kernel walks and whose links it
// follows. Below a drive's directory nothing is reached that way: every call there is
// relative to a directory handle opened without following links (directory_handles.h).
// What is left takes paths that lie outside every drive or that the drive table itself
// gives (a drive's own host directory may be reached through links). A ctest check
// (tools/check_host_paths.sh) fails on such a call in any other file of the program.
#pragma once

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace mivex {

// stat (following links) and lstat of path: 0 or an errno value.
int StatHostPath(const std::string& path, struct stat* status);
int LstatHostPath(const std::string& path, struct stat* status);
// An O_PATH descriptor of the directory path (links followed), or none with errno set.
UniqueFd OpenHostDirectory(const std::string& path);
// open(2) of a file of the system (a terminal, a device), or none with errno set.
UniqueFd OpenHostFile(const std::string& path, int flags, mode_t mode = 0);
// Whether this user may write into path.
bool MayWriteHostPath(const std::string& path);
// Makes directory and its missing parents; new ones are private to the user.
void MakeHostDirectories(const std::string& directory);
// The running program's executable, empty when the system does not tell.
std::string ExecutablePath();
// The whole of a small file of the system (/proc, /sys); false when it cannot be read.
bool ReadHostTextFile(const std::string& path, std::string* content);
// The names in a directory of the system (/dev/disk/by-label), "." and ".." left out.
std::vector<std::string> ListHostDirectory(const std::string& path);

// Whether a directory found as status is one that only root may change (its group root
// counts as root) or a sticky one of root's; always true when not run as root.
bool NoOtherUserMayChange(const struct stat& status);

// Opens the directory that holds one of the program's own files (the log, the scripts
// file), given by its host path, one component after another without following a link:
// a link on the way is read and its text walked instead, and run as root only a link
// that no other user may change is taken. Returns a descriptor (O_PATH) or none with
// errno set; *unsafe is set when, run as root, the path leads through a link or into a
// directory that another user may change.
UniqueFd OpenOwnFileDirectory(const std::string& directory, bool* unsafe);

// The file open as descriptor, opened once more with flags (an offset of its own, or
// reading what was opened for writing only), or none with errno set.
UniqueFd ReopenDescriptor(int descriptor, int flags);
// Names the file open as descriptor name in directory, through /proc: 0 or an errno value.
int LinkDescriptor(int descriptor, int directory, const char* name);
// The calls that libacl and the kernel have only for paths, made on the directory open as
// descriptor (an O_PATH handle too) through /proc. The names of its extended attributes
// (as listxattr), its default ACL (null when none or not read; the caller frees it), a
// new default ACL for it (0 or an errno value), and the removal of the one it has.
ssize_t ListDescriptorAttributes(int descriptor, char* names, size_t capacity);
acl_t DescriptorDefaultAcl(int descriptor);
int SetDescriptorDefaultAcl(int descriptor, acl_t acl);
void DeleteDescriptorDefaultAcl(int descriptor);

// Whether the descriptors of this process can be reached through /proc.
bool ProcDescriptorsAvailable();

}  // namespace mivex
