// Moving a file's bytes from one open file to another as fast as the host allows.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace mivex {

// Copies the whole of the open file source (from its current offset) into the
// empty open file target: a reflink where the file system can share the data (tried
// while *mayClone, which is cleared when the file systems cannot), else the kernel's
// in-place copy, else read and write through a large buffer. length is the source's
// size as found when it was opened. The data goes in pieces; after each one, piece is
// told the bytes copied so far (when given) and a false answer stops the copy
// (ECANCELED). Returns 0 or an errno value.
// The size of one piece of a copy that reports its progress.
constexpr int64_t kCopyPieceBytes = 8 << 20;

int CopyFileContents(int source, int target, off_t length, bool* mayClone,
                     const std::function<bool(int64_t copied)>& piece = {});

// What a copy whose bytes are in needs before it may take a name: the permission bits
// and times of source (the status of the open file input it was copied from), then a
// flush to the disk (flush) and a read back compared with input (verify; beforeVerify,
// when given, is called with copy just before). Returns 0 or an errno value; *same is
// false when the copy read back differs from input.
int FinishCopy(int input, int copy, const struct stat& source, bool flush, bool verify, bool* same,
               const std::function<void(int copy)>& beforeVerify = {});

}  // namespace mivex
