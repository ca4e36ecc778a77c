// Reading a copy back from the disk to tell whether it holds its source's bytes.
#pragma once

#include <functional>

namespace mivex {

// Told of each copy just before it is read back, with the copy (open for writing) and its
// source (open for reading): the moment at which a disk that keeps other bytes than it
// was handed would show it. The program sets none; a test stands for such a disk.
using ReadBackObserver = std::function<void(int source, int copy)>;

// Flushes the open file copy, drops its pages from the cache so that what follows
// reads the disk's bytes, then compares a hash of the whole of copy with a hash of the
// whole of the open file source. *same tells whether they agree. Neither file's
// offset moves. Returns 0 or an errno value.
int VerifyCopy(int source, int copy, bool* same);

}  // namespace mivex
