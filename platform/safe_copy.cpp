#include "platform/safe_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

#include "platform/copy_metadata.h"
#include "platform/copy_verification.h"

namespace mivex {

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr size_t kKernelChunk = 1 << 30;
// Between pieces the caller can show progress and take a Cancel.
constexpr size_t kPiece = kCopyPieceBytes;

// Errors that mean "this way of copying is not available here", not a failure.
bool Unsupported(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL ||
         error == ENOSYS || error == EBADF || error == EPERM;
}

int WriteAll(int target, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t put = write(target, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

using Piece = std::function<bool(int64_t copied)>;

int ReadWrite(int source, int target, int64_t done, const Piece& piece) {
  // A small read first: most files that reach this point are empty.
  char first[4096];
  ssize_t got;
  while ((got = read(source, first, sizeof first)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return got == 0 ? 0 : errno;
  if (int error = WriteAll(target, first, static_cast<size_t>(got))) return error;
  done += got;
  int64_t reported = done;

  posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    got = read(source, buffer.get(), kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (int error = WriteAll(target, buffer.get(), static_cast<size_t>(got))) return error;
    done += got;
    if (piece && done - reported >= static_cast<int64_t>(kPiece)) {
      reported = done;
      if (!piece(done)) return ECANCELED;
    }
  }
}

}  // namespace

int CopyFileContents(int source, int target, off_t length, bool* mayClone, const Piece& piece) {
  if (*mayClone) {
    if (ioctl(target, FICLONE, source) == 0) return 0;
    if (!Unsupported(errno)) return errno;
    *mayClone = false;
  }

  // The file as long as it was found: the copy is of that moment.
  off_t copiedTotal = 0;
  while (copiedTotal < length) {
    ssize_t copied =
        copy_file_range(source, nullptr, target, nullptr, piece ? kPiece : kKernelChunk, 0);
    if (copied > 0) {
      copiedTotal += copied;
      if (piece && copiedTotal < length && !piece(copiedTotal)) return ECANCELED;
      continue;
    }
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (copiedTotal == 0 && Unsupported(errno)) break;
    return errno;
  }
  if (copiedTotal >= length && length > 0) return 0;
  // Some file systems report an early end to the kernel's copy; whatever is left
  // (all of it when the kernel could not copy at all) goes through the buffer.
  return ReadWrite(source, target, copiedTotal, piece);
}

int FinishCopy(int input, int copy, const struct stat& source, bool flush, bool verify, bool* same,
               const std::function<void(int copy)>& beforeVerify) {
  *same = true;
  // The one place where a finished copy takes on its source's times and permission bits.
  if (int failure = CarryMetadata(copy, source)) return failure;
  if (flush && fdatasync(copy) != 0) return errno;
  if (!verify) return 0;
  if (beforeVerify) beforeVerify(copy);
  return VerifyCopy(input, copy, same);
}

}  // namespace mivex
