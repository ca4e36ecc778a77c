// Times a large file copy through the platform's CopyFile against cp on the same
// data, each run twice (the best counts), and prints both times and their ratio.
//
//   bench_large_copy [size in bytes, default 1 GiB] [directory, default $TMPDIR or /var/tmp]

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"

// Handed to posix_spawnp, so that cp runs with the same environment as the bench.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool WriteSource(const std::string& path, long long size) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  std::vector<unsigned char> block(1 << 20);
  // The seed must not be 0: shifts and XORs would keep it 0 and fill the file with zeros.
  unsigned long long state = 88172645463325252ull;  // xorshift: data that does not compress
  for (long long written = 0; written < size;) {
    for (size_t i = 0; i + 8 <= block.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<unsigned char>(state >> (8 * b));
    }
    size_t chunk = static_cast<size_t>(std::min<long long>(size - written, block.size()));
    if (write(descriptor, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
      close(descriptor);
      return false;
    }
    written += static_cast<long long>(chunk);
  }
  return close(descriptor) == 0;
}

// Returns -1 when cp cannot be started or does not exit with 0. The last round's copy goes before
// the clock starts, so its removal is not timed; starting the process is.
double RunCp(const std::string& source, const std::string& destination) {
  unlink(destination.c_str());
  std::vector<std::string> words = {"cp", source, destination};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, arguments.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// hostDestination must be the host path of T:\PLATFORM.BIN, or the unlink misses the last round's
// copy. The source is on disk as source.bin, so the file system has to find it by its upper-case
// name.
double RunPlatform(mivex::FileSystem& fs, const std::string& hostDestination) {
  unlink(hostDestination.c_str());
  auto start = Clock::now();
  mivex::ErrorCode error =
      fs.CopyFile("T:\\SOURCE.BIN", "T:\\PLATFORM.BIN", mivex::CopyDurability::kNormal);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return error == mivex::ERR_NONE ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  long long size = argc > 1 ? std::atoll(argv[1]) : (1ll << 30);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 2 ? argv[2] : (tmp != nullptr && *tmp ? tmp : "/var/tmp");
  std::string pattern = base + "/mivex-bench-XXXXXX";
  // The size is tested first, so that a bad one (text that atoll reads as 0) makes no directory.
  // mkdtemp writes the final name into pattern, which is therefore read only afterwards.
  if (size <= 0 || mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "usage: %s [size] [directory]\n", argv[0]);
    return 64;
  }
  const std::string directory = pattern;
  const std::string source = directory + "/source.bin";
  if (!WriteSource(source, size)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    std::filesystem::remove_all(directory);
    return 1;
  }

  auto fs = mivex::MakePosixFileSystem(mivex::DriveTable::FromText(("T=" + directory).c_str()));
  double best[2] = {1e30, 1e30};
  bool failed = false;
  for (int round = 0; round < 2 && !failed; ++round) {
    double platform = RunPlatform(*fs, directory + "/PLATFORM.BIN");
    double cp = RunCp(source, directory + "/cp.bin");
    failed = platform < 0 || cp < 0;
    // The -1 of a failed run can land here, but failed then ends the loop and no figure is
    // printed.
    best[0] = std::min(best[0], platform);
    best[1] = std::min(best[1], cp);
  }
  std::filesystem::remove_all(directory);
  if (failed) {
    std::fprintf(stderr, "a copy failed\n");
    return 1;
  }
  std::printf("size %lld bytes in %s\n", size, base.c_str());
  std::printf("CopyFile %.3f s\ncp       %.3f s\nratio    %.2f\n", best[0], best[1],
              best[0] / best[1]);
  return 0;
}
