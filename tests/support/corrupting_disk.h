// A disk that keeps other bytes than it was handed, as a failing disk or cable does:
// told of each copy just before the POSIX file system reads it back, it changes the
// first byte of every copy whose source's host path contains one of the given parts.
// Only a copy that is read back (CopyOptions::verify) can notice. It stands beneath the
// file system that is given its Observer (MakePosixFileSystem, RunProgram), the copies
// made ahead of the walk included.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/copy/copy_verification.h"

namespace mivex {

class CorruptingDisk {
 public:
  explicit CorruptingDisk(std::vector<std::string> sourceParts)
      : sourceParts_(std::move(sourceParts)) {}

  // Valid while this disk lives; called from any thread.
  ReadBackObserver Observer() const;
  // Whether the copies of the file open as source are corrupted.
  bool Corrupts(int source) const;

 private:
  const std::vector<std::string> sourceParts_;
};

}  // namespace mivex
