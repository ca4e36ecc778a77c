#include "platform/posix/paths/directory_handles.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

constexpr size_t kOpenDirectories = 4;
constexpr int64_t kRecheckMilliseconds = 100;

// Opens directory (below root, a drive's host directory) without following a link
// anywhere below root; root itself may be reached through links.
UniqueFd OpenBeneath(const std::string& root, const std::string& directory) {
  UniqueFd base = OpenHostDirectory(root);
  if (!base || directory == root) return base;
  std::string relative = directory.substr(root == "/" ? 1 : root.size() + 1);
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  UniqueFd opened(
      static_cast<int>(syscall(SYS_openat2, base.get(), relative.c_str(), &how, sizeof how)));
  if (!opened && errno == ENOSYS) {
    // An older kernel: one component after another, none of them a link.
    opened = std::move(base);
    size_t start = 0;
    while (opened && start < relative.size()) {
      size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      std::string name = relative.substr(start, end - start);
      start = end + 1;
      if (name.empty()) continue;
      opened = UniqueFd(
          openat(opened.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
  }
  if (!opened && errno == ELOOP) errno = ENOTDIR;
  return opened;
}

}  // namespace

UniqueFd DirectoryHandles::OpenLinkFree(const std::string& directory) const {
  auto root = driveRoots_.find(directory);
  if (root == driveRoots_.end()) {
    return OpenHostDirectory(directory);
  }
  return OpenBeneath(root->second, directory);
}

SharedFd DirectoryHandles::Descriptor(const std::string& directory) {
  const int64_t now = clock_();
  auto it = std::find_if(open_.begin(), open_.end(),
                         [&](const Kept& kept) { return kept.host == directory; });
  if (it != open_.end() && now - it->checkedAt > kRecheckMilliseconds) {
    // Still the directory that the path names? It may have been replaced meanwhile.
    UniqueFd again = OpenLinkFree(directory);
    struct stat current;
    if (again && fstat(again.get(), &current) == 0 && current.st_ino == it->inode &&
        current.st_dev == it->device) {
      it->checkedAt = now;
    } else {
      open_.erase(it);
      it = open_.end();
    }
  }
  if (it != open_.end()) {
    std::rotate(open_.begin(), it, it + 1);
    return open_.front().handle;
  }
  UniqueFd opened = OpenLinkFree(directory);
  struct stat status;
  if (!opened || fstat(opened.get(), &status) != 0) return SharedFd();
  if (open_.size() >= kOpenDirectories) open_.pop_back();
  open_.insert(open_.begin(),
               {directory, SharedFd(std::move(opened)), status.st_dev, status.st_ino, now});
  return open_.front().handle;
}

bool DirectoryHandles::KeptIdentity(const std::string& directory, dev_t* device,
                                    ino_t* inode) const {
  for (const Kept& kept : open_) {
    if (kept.host != directory) continue;
    *device = kept.device;
    *inode = kept.inode;
    return true;
  }
  return false;
}

int DirectoryHandles::Status(const std::string& directory, struct stat* status) {
  auto kept = std::find_if(open_.begin(), open_.end(),
                           [&](const Kept& open) { return open.host == directory; });
  if (kept != open_.end() && clock_() - kept->checkedAt <= kRecheckMilliseconds) {
    if (fstat(kept->handle.get(), status) != 0) return errno;
    // Removed meanwhile: as a lookup of its path would find.
    return status->st_nlink == 0 ? ENOENT : 0;
  }
  if (BelowDrive(directory)) {
    const SharedFd descriptor = Descriptor(directory);
    if (!descriptor) return errno;
    return fstat(descriptor.get(), status) == 0 ? 0 : errno;
  }
  return StatHostPath(directory, status);
}

}  // namespace mivex
