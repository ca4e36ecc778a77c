/*
 * Wraps system calls that take a path and hands back errno values, UniqueFd handles or plain
 * results, keeping no state between calls. OpenOwnFileDirectory does the most: it splits the path
 * with Components, walks it by directory handle and splices link targets into the names still to
 * walk, while NoOtherUserMayChange judges each link's directory and the final one. The descriptor
 * functions turn a descriptor into its /proc/self/fd path, so they depend on /proc, which
 * ProcDescriptorsAvailable checks.
 */
#include "platform/posix/paths/host_paths.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>

namespace mivex {

namespace {

std::string ProcPath(int descriptor) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  return path;
}

// The names of a path, "." and empty ones left out (".." stays: the kernel takes it to
// the directory's real parent).
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    // The last name ends at the end of the text. Left at npos, end + 1 would wrap to 0 and the
    // loop would start over.
    if (end == std::string::npos) end = path.size();
    if (end > start && path.compare(start, end - start, ".") != 0) {
      names.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

}  // namespace

int StatHostPath(const std::string& path, struct stat* status) {
  return stat(path.c_str(), status) == 0 ? 0 : errno;
}

int LstatHostPath(const std::string& path, struct stat* status) {
  return lstat(path.c_str(), status) == 0 ? 0 : errno;
}

UniqueFd OpenHostDirectory(const std::string& path) {
  return UniqueFd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenHostFile(const std::string& path, int flags, mode_t mode) {
  return UniqueFd(open(path.c_str(), flags | O_CLOEXEC, mode));
}

bool MayWriteHostPath(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

void MakeHostDirectories(const std::string& directory) {
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then finds no further
  // slash, makes the whole "/a/b" and stops.
  for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    std::string part = directory.substr(0, slash);
    // The result is ignored because a parent that exists already fails with EEXIST; a real failure
    // shows only when the directory is used.
    mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

std::string ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  // readlink writes no terminating null, so its length alone says where the path ends.
  buffer.resize(static_cast<size_t>(length));
  return buffer;
}

bool ReadHostTextFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read up to the end of the stream, not by file size, since files in /proc report a size of 0.
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::vector<std::string> ListHostDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* stream = opendir(path.c_str());
  // A directory that cannot be opened gives the same empty list as one without entries.
  if (stream == nullptr) return names;
  while (struct dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(stream);
  return names;
}

bool NoOtherUserMayChange(const struct stat& status) {
  if (geteuid() != 0) return true;
  // The owner is checked before the sticky bit, because a directory's owner may replace entries in
  // it even when it is sticky. With root as owner, mode 1777 passes, and 0775 passes only with
  // group 0.
  if (status.st_uid != 0) return false;
  if ((status.st_mode & S_ISVTX) != 0) return true;
  return (status.st_mode & S_IWOTH) == 0 && ((status.st_mode & S_IWGRP) == 0 || status.st_gid == 0);
}

UniqueFd OpenOwnFileDirectory(const std::string& directory, bool* unsafe) {
  *unsafe = false;
  constexpr int kMostLinks = 40;  // as many as the kernel follows in one path
  std::deque<std::string> rest = Components(directory);
  int links = 0;
  UniqueFd current(directory.starts_with('/') ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                              : open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  int failure = 0;
  // On each round, current is the directory in which the first name of rest is looked up. A failed
  // open leaves current empty, which also ends the loop.
  while (current && !rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    struct stat here, entry;
    if (fstat(current.get(), &here) != 0 ||
        fstatat(current.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      failure = errno;
      break;
    }
    if (!S_ISLNK(entry.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry became a link after fstatat looked at it.
      UniqueFd next(
          openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      failure = next ? 0 : errno;
      current = std::move(next);
      continue;
    }
    // A link counts only where no other user could have put it or may change it.
    const bool sticky = (here.st_mode & S_ISVTX) != 0;
    if (geteuid() == 0 && (!NoOtherUserMayChange(here) || (sticky && entry.st_uid != 0))) {
      *unsafe = true;
      failure = EACCES;
      break;
    }
    // Links are counted over the whole walk, so two that point at each other end in ELOOP at the
    // 41st.
    if (++links > kMostLinks) {
      failure = ELOOP;
      break;
    }
    // The extra byte reveals a link that grew since fstatat: with st_size 7 the buffer holds 8,
    // and a length of 8 may be cut short, so it is refused.
    std::string target(static_cast<size_t>(entry.st_size) + 1, '\0');
    ssize_t length = readlinkat(current.get(), name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
      failure = length < 0 ? errno : ENOENT;
      break;
    }
    target.resize(static_cast<size_t>(length));
    std::deque<std::string> spliced = Components(target);
    // The target goes before the names left: with "log" to go, a link to "../data" leaves "..",
    // "data", "log", walked from the link's own directory unless the target is absolute.
    rest.insert(rest.begin(), spliced.begin(), spliced.end());
    if (target[0] == '/') {
      current.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      failure = current ? 0 : errno;
    }
  }
  struct stat status;
  if (current && failure == 0 && rest.empty() && fstat(current.get(), &status) == 0) {
    if (NoOtherUserMayChange(status)) return current;
    *unsafe = true;
    failure = EACCES;
  }
  current.Reset();
  // Set after Reset, because closing a descriptor may overwrite errno.
  errno = failure != 0 ? failure : ENOENT;
  return UniqueFd();
}

UniqueFd ReopenDescriptor(int descriptor, int flags) {
  return UniqueFd(open(ProcPath(descriptor).c_str(), flags | O_CLOEXEC));
}

int LinkDescriptor(int descriptor, int directory, const char* name) {
  // The /proc entry is itself a link, so without AT_SYMLINK_FOLLOW the call would try to link that
  // entry and not the open file. An existing name is not replaced but gives EEXIST.
  return linkat(AT_FDCWD, ProcPath(descriptor).c_str(), directory, name, AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

ssize_t ListDescriptorAttributes(int descriptor, char* names, size_t capacity) {
  return listxattr(ProcPath(descriptor).c_str(), names, capacity);
}

acl_t DescriptorDefaultAcl(int descriptor) {
  return acl_get_file(ProcPath(descriptor).c_str(), ACL_TYPE_DEFAULT);
}

int SetDescriptorDefaultAcl(int descriptor, acl_t acl) {
  return acl_set_file(ProcPath(descriptor).c_str(), ACL_TYPE_DEFAULT, acl) == 0 ? 0 : errno;
}

void DeleteDescriptorDefaultAcl(int descriptor) {
  (void)acl_delete_def_file(ProcPath(descriptor).c_str());
}

bool ProcDescriptorsAvailable() {
  return access("/proc/self/fd", X_OK) == 0;
}

}  // namespace mivex
