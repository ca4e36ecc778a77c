#include "platform/posix/copy/copy_verification.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <memory>
#include <string>

#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

constexpr size_t kBufferSize = 1 << 20;

struct HashStateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The hash of the whole file open as descriptor, read from its start.
int HashFile(int descriptor, char* buffer, XXH128_hash_t* hash) {
  std::unique_ptr<XXH3_state_t, HashStateFree> state(XXH3_createState());
  if (state == nullptr || XXH3_128bits_reset(state.get()) == XXH_ERROR) return ENOMEM;
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (off_t offset = 0;;) {
    ssize_t got = pread(descriptor, buffer, kBufferSize, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    (void)XXH3_128bits_update(state.get(), buffer, static_cast<size_t>(got));
    offset += got;
  }
  *hash = XXH3_128bits_digest(state.get());
  return 0;
}

}  // namespace

int VerifyCopy(int source, int copy, bool* same) {
  *same = false;
  // Only pages that are on the disk can be dropped; what the cache still holds would
  // be read back instead of the disk's bytes.
  if (fdatasync(copy) != 0) return errno;
  // The copy was opened for writing only; it is read through a descriptor of its own.
  const UniqueFd reader = ReopenDescriptor(copy, O_RDONLY);
  if (!reader) return errno;
  posix_fadvise(reader.get(), 0, 0, POSIX_FADV_DONTNEED);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  XXH128_hash_t copied;
  if (int failure = HashFile(reader.get(), buffer.get(), &copied)) return failure;
  XXH128_hash_t original;
  if (int error = HashFile(source, buffer.get(), &original)) return error;
  *same = XXH128_isEqual(copied, original) != 0;
  return 0;
}

}  // namespace mivex
