#include "platform/safe_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

namespace mivex {

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr size_t kKernelChunk = 1 << 30;

// Errors that mean "this way of copying is not available here", not a failure.
bool Unsupported(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL ||
         error == ENOSYS || error == EBADF || error == EPERM;
}

int ReadWrite(int source, int target) {
  posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    ssize_t got = read(source, buffer.get(), kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(target, buffer.get() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

}  // namespace

int CopyFileContents(int source, int target) {
  if (ioctl(target, FICLONE, source) == 0) return 0;
  if (!Unsupported(errno)) return errno;

  bool copiedAny = false;
  for (;;) {
    ssize_t copied = copy_file_range(source, nullptr, target, nullptr, kKernelChunk, 0);
    if (copied > 0) {
      copiedAny = true;
      continue;
    }
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (!copiedAny && Unsupported(errno)) break;
    return errno;
  }
  // Some file systems report an early end to the kernel's copy; whatever is left
  // (all of it when the kernel could not copy at all) goes through the buffer.
  return ReadWrite(source, target);
}

}  // namespace mivex
