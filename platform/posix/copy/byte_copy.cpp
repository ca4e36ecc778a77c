#include "platform/posix/copy/byte_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/copy_verification.h"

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

// Copies count bytes at offset from source to the same offset in target: by the kernel
// where it can, else through a buffer.
int CopyRange(int source, int target, off_t offset, off_t count, const Piece& piece) {
  loff_t in = offset, out = offset;
  const off_t end = offset + count;
  bool kernel = true;
  std::unique_ptr<char[]> buffer;
  while (in < end) {
    const size_t chunk = static_cast<size_t>(std::min<off_t>(end - in, kPiece));
    ssize_t copied;
    if (kernel) {
      copied = copy_file_range(source, &in, target, &out, chunk, 0);
      if (copied < 0 && errno != EINTR && Unsupported(errno)) {
        kernel = false;
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new char[kPiece]);
      copied = pread(source, buffer.get(), chunk, in);
      if (copied > 0) {
        for (ssize_t put = 0; put < copied;) {
          ssize_t wrote =
              pwrite(target, buffer.get() + put, static_cast<size_t>(copied - put), out + put);
          if (wrote < 0 && errno == EINTR) continue;
          if (wrote < 0) return errno;
          put += wrote;
        }
        in += copied;
        out += copied;
      }
    }
    if (copied < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (copied == 0) break;  // the source is shorter now: the caller's check finds it
    if (piece && in < end && !piece(in)) return ECANCELED;
  }
  return 0;
}

// The data of a sparse source, extent by extent; its holes are left unwritten.
int CopyWithHoles(int source, int target, off_t length, const Piece& piece) {
  for (off_t at = 0; at < length;) {
    off_t data = lseek(source, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole to the end
      return errno;
    }
    if (data >= length) break;
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0) return errno;
    hole = std::min(hole, length);
    if (int error = CopyRange(source, target, data, hole - data, piece)) return error;
    at = hole;
    if (piece && at < length && !piece(at)) return ECANCELED;
  }
  // A final hole is a length without data.
  return ftruncate(target, length) == 0 ? 0 : errno;
}

}  // namespace

bool MayHaveHoles(const struct stat& status) {
  return status.st_size > 0 && status.st_blocks * 512 < status.st_size;
}

int CopyFileContents(int source, int target, off_t length, bool* mayClone, bool keepHoles,
                     const Piece& piece) {
  if (*mayClone) {
    if (ioctl(target, FICLONE, source) == 0) return 0;
    if (!Unsupported(errno)) return errno;
    *mayClone = false;
  }
  if (keepHoles) return CopyWithHoles(source, target, length, piece);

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

int FinishCopy(int input, int copy, const struct stat& source, const CopyFinish& how, bool* same,
               unsigned* notKept) {
  *same = true;
  *notKept = 0;
  // The one place where a finished copy takes on what it carries of its source.
  if (int failure = CarryMetadata(input, copy, source, how.fresh, how.cannotHold, notKept))
    return failure;
  if (how.flush && fdatasync(copy) != 0) return errno;
  if (!how.verify) return 0;
  if (how.beforeReadBack != nullptr && *how.beforeReadBack) (*how.beforeReadBack)(input, copy);
  return VerifyCopy(input, copy, same);
}

}  // namespace mivex
