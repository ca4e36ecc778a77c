/*
 * Calls write until the view is empty, so a short write resumes at its first unwritten byte, and
 * empty input returns ERR_NONE without any call.
 */
#include "platform/posix/write_whole.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix/errno_table.h"

namespace mivex {

ErrorCode WriteWhole(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(descriptor, bytes.data(), bytes.size());
    if (put < 0) {
      // Interrupted before any byte was taken, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return ERR_NONE;
}

}  // namespace mivex
