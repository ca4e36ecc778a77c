#include "platform/posix/copy/pending_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>

#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

constexpr char kPrefix[] = ".mivex-partial~";
// A temporary file whose maker cannot be asked (another machine's, whose locks and
// process numbers do not reach here, or one of a name from before machines were named)
// is taken for dead only when nothing has touched it for this long: a live copy writes
// to it all the time, and none takes hours without a write.
constexpr time_t kUntouchedSeconds = 12 * 60 * 60;
constexpr int kNameAttempts = 16;
constexpr time_t kDeadLinkSeconds = 3600;
constexpr size_t kMachineDigits = 8;

uint64_t Hash(std::string_view text, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// This machine, and the process numbers' namespace on it, as eight hexadecimal digits:
// the machine ID, the host name and the namespace tell one machine (or container) from
// another that shares a disk with it.
const std::string& MachineTag() {
  static const std::string tag = [] {
    std::string identity;
    ReadHostTextFile("/etc/machine-id", &identity);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) identity.append("/").append(host);
    // The process numbers' namespace is told by its inode.
    struct stat space;
    if (StatHostPath("/proc/self/ns/pid", &space) == 0) {
      identity.append("/").append(std::to_string(space.st_ino));
    }
    char text[kMachineDigits + 1];
    std::snprintf(text, sizeof text, "%08llx",
                  static_cast<unsigned long long>(Hash(identity) & 0xffffffffull));
    return std::string(text);
  }();
  return tag;
}

// Tells this run's temporary names from every other run's, on this machine or another:
// its process number, this machine's tag and a random part.
const std::string& RunTag() {
  static const std::string tag = [] {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      random =
          static_cast<uint64_t>(now.tv_sec) * 1'000'000'007ull ^ static_cast<uint64_t>(now.tv_nsec);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%x.%s.%08llx", static_cast<unsigned>(getpid()),
                  MachineTag().c_str(), static_cast<unsigned long long>(random & 0xffffffffull));
    return std::string(text);
  }();
  return tag;
}

std::string TemporaryName(std::string_view name, int attempt) {
  std::string head = kPrefix + RunTag();
  if (attempt > 0) head.append(".").append(std::to_string(attempt));
  head += '~';
  std::string candidate = head + std::string(name);
  if (candidate.size() <= NAME_MAX) return candidate;
  // Too long with the prefix: a hash of the name keeps it the same for the run.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(Hash(name)));
  return head + digits + "~";
}

// Unnamed files are linked in from their descriptor where the kernel lets us, else
// through their name under /proc.
std::atomic<bool> emptyPathLinks{true};

// Whether the temporary file name was made on this machine by a process that has ended:
// the name carries both (process.machine.random). A name of another machine, or one
// without a machine, never tells: its number may be a process there.
bool MadeHereByAGoneProcess(std::string_view name) {
  name.remove_prefix(sizeof kPrefix - 1);
  size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 8) return false;
  std::string_view machine = name.substr(dot + 1, kMachineDigits + 1);
  if (machine.size() != kMachineDigits + 1 || machine.back() != '.' ||
      machine.substr(0, kMachineDigits) != MachineTag()) {
    return false;
  }
  unsigned long pid = 0;
  for (char c : name.substr(0, dot)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    pid = pid * 16 + static_cast<unsigned long>(digit);
  }
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string IncompleteCopyName(std::string_view name) {
  return TemporaryName(name, 0);
}

bool IsIncompleteCopyName(std::string_view name) {
  return name.substr(0, sizeof kPrefix - 1) == kPrefix;
}

void RemoveDeadCopies(int directory, int64_t now) {
  UniqueFd listing(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return;
  DIR* stream = fdopendir(listing.get());
  if (stream == nullptr) return;
  (void)listing.Release();  // the stream's from now on
  const std::string ours = kPrefix + RunTag();
  while (struct dirent* entry = readdir(stream)) {
    std::string_view name = entry->d_name;
    if (!IsIncompleteCopyName(name) || name.substr(0, ours.size()) == ours) continue;
    const UniqueFd file(
        openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file && errno == ELOOP) {
      // A link copied under a temporary name cannot be locked: it is dead once its maker
      // here is gone, or when it has stood for longer than any copy of a link takes
      // (an hour: a link is made and renamed at once, from this machine or another).
      struct stat link;
      if (fstatat(directory, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode) &&
          (MadeHereByAGoneProcess(name) || now - link.st_ctim.tv_sec > kDeadLinkSeconds)) {
        unlinkat(directory, entry->d_name, 0);
      }
      continue;
    }
    if (!file) continue;
    struct stat status;
    // Dead: made here by a process that has ended, or untouched for hours; and unlocked,
    // which on this machine's own disks means that no run holds it (a lock taken on
    // another machine does not reach here through a share).
    if (fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        (MadeHereByAGoneProcess(name) || (now - status.st_ctim.tv_sec > kUntouchedSeconds &&
                                          now - status.st_mtim.tv_sec > kUntouchedSeconds)) &&
        flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      unlinkat(directory, entry->d_name, 0);
    }
  }
  closedir(stream);
}

PendingFile::PendingFile(int directory, UniqueFd descriptor, std::string temporaryName,
                         dev_t device, ino_t inode)
    : directory_(directory),
      descriptor_(std::move(descriptor)),
      temporaryName_(std::move(temporaryName)),
      device_(inode != 0 ? device : 0),
      inode_(inode) {}

PendingFile::PendingFile(PendingFile&& other) noexcept {
  *this = std::move(other);
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    directory_ = other.directory_;
    descriptor_ = std::move(other.descriptor_);
    temporaryName_ = std::move(other.temporaryName_);
    device_ = other.device_;
    inode_ = other.inode_;
    other.temporaryName_.clear();
    other.device_ = 0;
    other.inode_ = 0;
  }
  return *this;
}

int PendingFile::CreateNamed(int directory, std::string_view name, mode_t mode, PendingFile* out) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = TemporaryName(name, attempt);
    UniqueFd descriptor(openat(directory, temporary.c_str(), flags, mode));
    if (!descriptor) {
      if (errno == EEXIST) continue;  // not ours: never replaced, never removed
      return errno;
    }
    flock(descriptor.get(), LOCK_EX | LOCK_NB);
    *out = PendingFile(directory, std::move(descriptor), std::move(temporary));
    return 0;
  }
  return EEXIST;
}

int PendingFile::LinkAs(const char* name) {
  if (emptyPathLinks) {
    if (linkat(descriptor_.get(), "", directory_, name, AT_EMPTY_PATH) == 0) return 0;
    // Refused for want of privilege (ENOENT): /proc serves from now on.
    if (errno != ENOENT) return errno;
  }
  if (int failure = LinkDescriptor(descriptor_.get(), directory_, name); failure != 0) {
    return failure;
  }
  emptyPathLinks = false;
  return 0;
}

int PendingFile::Commit(const char* name, CopyTarget target) {
  if (!descriptor_) return EBADF;
  if (inode_ == 0) {
    struct stat mine;
    if (fstat(descriptor_.get(), &mine) != 0) {
      int failure = errno;
      Abandon();
      return failure;
    }
    device_ = mine.st_dev;
    inode_ = mine.st_ino;
  }
  if (temporaryName_.empty()) {
    // A link never replaces: when it succeeds the name was free and is ours alone.
    int failure = LinkAs(name);
    if (failure == 0) {
      failure = descriptor_.Close();
      struct stat there;
      if (failure != 0 && fstatat(directory_, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          there.st_ino == inode_ && there.st_dev == device_) {
        unlinkat(directory_, name, 0);
      }
      return failure;
    }
    if (failure != EEXIST || target == CopyTarget::kNewName) {
      Abandon();
      return failure;
    }
    // Something stands at the name: the copy takes a temporary name of its own, to be
    // renamed over it.
    flock(descriptor_.get(), LOCK_EX | LOCK_NB);
    for (int attempt = 0; attempt < kNameAttempts && temporaryName_.empty(); ++attempt) {
      std::string temporary = TemporaryName(name, attempt);
      failure = LinkAs(temporary.c_str());
      if (failure == 0) {
        temporaryName_ = std::move(temporary);
      } else if (failure != EEXIST) {
        break;
      }
    }
    if (temporaryName_.empty()) {
      Abandon();
      return failure;
    }
  }

  if (int failure = descriptor_.Close(); failure != 0) {
    Abandon();
    return failure;
  }
  int failure = 0;
  if (target == CopyTarget::kReplace) {
    if (renameat(directory_, temporaryName_.c_str(), directory_, name) != 0) failure = errno;
  } else if (renameat2(directory_, temporaryName_.c_str(), directory_, name, RENAME_NOREPLACE) !=
             0) {
    failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
      // Without a rename that refuses to replace, a link (which never replaces) serves.
      failure = linkat(directory_, temporaryName_.c_str(), directory_, name, 0) == 0 ? 0 : errno;
      if (failure == 0) unlinkat(directory_, temporaryName_.c_str(), 0);
    }
  }
  if (failure != 0) {
    Abandon();
    return failure;
  }
  temporaryName_.clear();
  return 0;
}

void PendingFile::Abandon() {
  if (!temporaryName_.empty()) {
    unlinkat(directory_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
  }
  descriptor_.Reset();
}

}  // namespace mivex
