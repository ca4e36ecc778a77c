// The program with a fault-injecting file system between it and the disks, for the
// end-to-end tests of what only a failing disk shows: the copy of a source named in
// MIVEX_CORRUPT_COPY reaches the disk with other bytes than it was given.
#include <cstdlib>
#include <memory>

#include "app/run_program.h"
#include "tests/support/faulty_file_system.h"

int main(int argc, char** argv) {
  using namespace mivex;
  std::unique_ptr<FaultyFileSystem> faulty;
  return RunProgram(argc, argv, [&faulty](FileSystem& disks) -> FileSystem& {
    faulty = std::make_unique<FaultyFileSystem>(disks);
    if (const char* part = std::getenv("MIVEX_CORRUPT_COPY")) faulty->CorruptCopy(part);
    return *faulty;
  });
}
