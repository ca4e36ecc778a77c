// A real file system mounted for one test (the test machines run as root), unmounted
// when the test ends: a loop-mounted ext4 whose 128-byte inodes keep whole seconds,
// or a small tmpfs (nanoseconds; a size that can be filled).
#pragma once

#include <string>

namespace mivex::testing {

enum class DiskKind {
  kExt4WholeSeconds,  // mkfs.ext4 -I 128 on an image file beside the mount point
  kTmpfs,
};

class ScratchDisk {
 public:
  // Mounts a new file system of kind on mountPoint (made when missing); sizeKib is its
  // size. On failure mounted() is false and error() says why.
  ScratchDisk(DiskKind kind, const std::string& mountPoint, int sizeKib = 32 * 1024);
  ~ScratchDisk();
  ScratchDisk(const ScratchDisk&) = delete;
  ScratchDisk& operator=(const ScratchDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string mountPoint_;
  std::string image_;
  bool mounted_ = false;
  std::string error_;
};

// Runs a shell command line; "" on success, else the command and its output.
std::string RunCommand(const std::string& command);
// Runs a shell command line and returns what it wrote on standard output, whatever its
// end, without the last line end.
std::string CommandOutput(const std::string& command);

}  // namespace mivex::testing
