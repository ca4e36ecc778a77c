/*
 * Finds the host path behind a source's open descriptor and, if a wanted part occurs in it,
 * inverts the first byte of the copy.
 */
#include "tests/support/corrupting_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "base/text.h"
#include "platform/posix/paths/host_paths.h"

namespace mivex {

bool CorruptingDisk::Corrupts(int source) const {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(source);
  // readlink adds no terminating null, so the returned length bounds the view.
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  if (length <= 0) return false;
  const std::string_view named(path, static_cast<size_t>(length));
  for (const std::string& part : sourceParts_) {
    if (text::FindNoCase(named, part) != text::npos) return true;
  }
  return false;
}

ReadBackObserver CorruptingDisk::Observer() const {
  return [this](int source, int copy) {
    if (!Corrupts(source)) return;
    // The copy is open for writing only: its first byte is read through another descriptor.
    unsigned char first = 0;
    if (const UniqueFd reader = ReopenDescriptor(copy, O_RDONLY)) {
      if (pread(reader.get(), &first, 1, 0) != 1) first = 0;
    }
    // Inverting changes any value: 0x41 becomes 0xbe. An empty copy grows to one byte, 0xff.
    first = static_cast<unsigned char>(first ^ 0xff);
    if (pwrite(copy, &first, 1, 0) == 1) (void)fdatasync(copy);
  };
}

}  // namespace mivex
