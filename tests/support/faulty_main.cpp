// The program with a fault-injecting file system between it and the disks, for the
// end-to-end tests of what only a failing disk shows: the copies of a source named in
// MIVEX_CORRUPT_COPY reach the disk with other bytes than they were given.
#include <cstdlib>
#include <memory>

#include "app/run_program.h"
#include "tests/support/corrupting_disk.h"
#include "tests/support/faulty_file_system.h"

int main(int argc, char** argv) {
  using namespace mivex;
  const char* corrupted = std::getenv("MIVEX_CORRUPT_COPY");
  std::vector<std::string> parts;
  if (corrupted != nullptr) parts.emplace_back(corrupted);
  const CorruptingDisk disk(parts);
  std::unique_ptr<FaultyFileSystem> faulty;
  return RunProgram(
      argc, argv,
      [&](FileSystem& disks) -> FileSystem& {
        faulty = std::make_unique<FaultyFileSystem>(disks);
        // A rename would move the file itself, which nothing reads back.
        for (const std::string& part : parts) faulty->NeverRename(part);
        return *faulty;
      },
      parts.empty() ? ReadBackObserver() : disk.Observer());
}
