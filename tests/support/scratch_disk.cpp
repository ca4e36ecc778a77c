#include "tests/support/scratch_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace mivex::testing {

namespace {

// The output (with its errors, or without) and exit status of a shell command line.
int Run(const std::string& command, bool withErrors, std::string* output) {
  // The system tools (mkfs.ext4, mount) even when the caller's PATH lacks them.
  FILE* pipe =
      popen(("PATH=/usr/sbin:/sbin:$PATH; " + command + (withErrors ? " 2>&1" : "")).c_str(), "r");
  if (pipe == nullptr) {
    *output = command + ": cannot start";
    return -1;
  }
  std::array<char, 512> buffer;
  while (size_t got = fread(buffer.data(), 1, buffer.size(), pipe))
    output->append(buffer.data(), got);
  return pclose(pipe);
}

}  // namespace

std::string RunCommand(const std::string& command) {
  std::string output;
  int status = Run(command, true, &output);
  return status == 0 ? "" : command + " failed (" + std::to_string(status) + "): " + output;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  (void)Run(command, false, &output);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

ScratchDisk::ScratchDisk(DiskKind kind, const std::string& mountPoint, int sizeKib)
    : mountPoint_(mountPoint) {
  std::error_code ignored;
  std::filesystem::create_directories(mountPoint, ignored);
  const std::string size = std::to_string(sizeKib);
  if (kind == DiskKind::kTmpfs) {
    error_ = RunCommand("mount -t tmpfs -o size=" + size + "k tmpfs '" + mountPoint + "'");
  } else {
    image_ = mountPoint + ".img";
    error_ = RunCommand("truncate -s " + size + "K '" + image_ + "' && mkfs.ext4 -q -F -I 128 '" +
                        image_ + "' && mount -o loop '" + image_ + "' '" + mountPoint + "'");
  }
  mounted_ = error_.empty();
}

ScratchDisk::~ScratchDisk() {
  // Lazily: a program that a failed test left running must not keep the disk mounted.
  if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  if (!image_.empty()) unlink(image_.c_str());
}

}  // namespace mivex::testing
