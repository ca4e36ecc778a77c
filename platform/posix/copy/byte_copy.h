// Moving a file's bytes from one open file to another as fast as the host allows.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/copy_verification.h"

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

// With keepHoles, the holes of a sparse source stay holes in target (the data is found
// with SEEK_DATA and SEEK_HOLE); see MayHaveHoles.
int CopyFileContents(int source, int target, off_t length, bool* mayClone, bool keepHoles,
                     const std::function<bool(int64_t copied)>& piece = {});
// Whether the file found as status may have holes: fewer blocks than its length fills.
// Every other file takes the plain copy, which has no lookups for data to make.
bool MayHaveHoles(const struct stat& status);

// How a copy whose bytes are in is finished before it may take a name.
struct CopyFinish {
  bool flush = false;   // flushed to the disk
  bool verify = false;  // read back and compared with its source
  // KEEPS_ bits (file_system.h) that the destination is known not to hold.
  unsigned cannotHold = 0;
  // What the copy, a new file, had from its directory; null: not known.
  const NewFileDefaults* fresh = nullptr;
  // Told of the copy just before it is read back; null: nobody.
  const ReadBackObserver* beforeReadBack = nullptr;
};

// Gives copy all that it carries of source, the status of the open file input it was
// copied from (CarryMetadata), then flushes and reads it back as how asks. Returns 0 or
// an errno value; *same is false when the copy read back differs from input; *notKept
// gets the KEEPS_ bits the copy could not be given.
int FinishCopy(int input, int copy, const struct stat& source, const CopyFinish& how, bool* same,
               unsigned* notKept);

}  // namespace mivex
