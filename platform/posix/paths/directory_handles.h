// Open directories of the host, by host path: a name's lookup or change is then one
// step relative to its directory instead of a walk from the root. Below a drive's
// root a directory is opened without following any link, so that a directory swapped
// for a link during a walk is an error, never a way out of the tree.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace mivex {

class DirectoryHandles {
 public:
  // clock: monotonic milliseconds, for checking a kept directory against its path now
  // and then.
  explicit DirectoryHandles(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

  // The descriptor (O_PATH) of the host directory, kept among a few, or none with errno
  // set (a link below a drive's root gives ENOTDIR). It stays open for as long as the
  // caller holds it, whether or not it is still kept here.
  SharedFd Descriptor(const std::string& directory);
  // The device and inode of the directory kept open under this path; false when none.
  bool KeptIdentity(const std::string& directory, dev_t* device, ino_t* inode) const;
  // stat of directory, through its kept descriptor when that is fresh: 0 or an errno value.
  int Status(const std::string& directory, struct stat* status);

  // directory was reached through the drive whose host directory is root.
  void NoteBelowDrive(const std::string& directory, const std::string& root) {
    driveRoots_[directory] = root;
  }
  bool BelowDrive(const std::string& directory) const { return driveRoots_.count(directory) != 0; }
  void ForgetDriveDirectories() { driveRoots_.clear(); }
  // Closes every kept directory (after a directory was removed or renamed).
  void ForgetOpen() { open_.clear(); }

 private:
  UniqueFd OpenLinkFree(const std::string& directory) const;

  struct Kept {
    std::string host;
    SharedFd handle;
    dev_t device;
    ino_t inode;
    int64_t checkedAt;  // milliseconds of clock_
  };
  std::function<int64_t()> clock_;
  std::vector<Kept> open_;  // most recently used first
  // Host directories resolved through a drive: the drive's host directory of each.
  std::unordered_map<std::string, std::string> driveRoots_;
};

}  // namespace mivex
