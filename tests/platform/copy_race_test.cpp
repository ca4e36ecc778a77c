// Sources rewritten while a move copies them, as a busy disk's writers do: each file's
// last bytes must survive, in its source or in its copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::DiskKind;
using testing::ScratchDisk;

enum class Writer {
  kKeepsClock,    // a plain rewrite: the clock's time, within the disk's step if it is coarse
  kRestoresTime,  // then puts the old modification time back (utimensat)
};

// Overwrites the bytes of path at offset with as many others (the length stays).
void Rewrite(const std::string& path, off_t offset, const std::string& bytes, Writer writer) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), offset),
            static_cast<ssize_t>(bytes.size()));
  if (writer == Writer::kRestoresTime) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(descriptor, times), 0);
  }
  close(descriptor);
}

// The unnamed files open in this process whose directory is directory: the copies made
// ahead into it, and the one being written.
int UnnamedFilesIn(const std::string& directory) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(directory + "/", 0) == 0 &&
        target.find(" (deleted)") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

std::string Read(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

struct Race {
  DiskKind disk;
  Writer writer;
  const char* what;
};

class CopyRaceTest : public ::testing::TestWithParam<Race> {};

// A large file first, copied by the walk itself, while the helpers copy the small ones
// behind it ahead; then, during the large one's copy, every file is rewritten with the
// same length. The walk goes on as a move does: copy, then delete the unchanged source.
TEST_P(CopyRaceTest, AMoveKeepsTheLastBytesOfEveryRewrittenSource) {
  const Race race = GetParam();
  testing::TempTree tree;
  ScratchDisk disk(race.disk, tree.Path("disk"), 64 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  const std::string source = tree.Path("disk/src"), destination = tree.Path("disk/dst");
  tree.MakeDir("disk/src");
  tree.MakeDir("disk/dst");
  constexpr int kSmall = 20;
  std::vector<std::string> names = {"A-LARGE.DAT"};
  tree.Write("disk/src/A-LARGE.DAT", std::string(20 << 20, 'L'));
  for (int i = 0; i < kSmall; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%02d.TXT", i);
    names.push_back(name);
    tree.Write("disk/src/" + names.back(), "old bytes of " + names.back());
  }
  std::unique_ptr<FileSystem> fs =
      MakePosixFileSystem(DriveTable::FromText(("C=" + tree.Path("disk")).c_str()));

  CopyPlan plan;
  plan.names = names;
  plan.durability = CopyDurability::kFlushed;
  fs->PlanCopies(std::move(plan));
  bool rewritten = false;
  for (const std::string& name : names) {
    const std::string from = "C:\\SRC\\" + name, to = "C:\\DST\\" + name;
    FileInfo info;
    ASSERT_EQ(fs->GetFileInfo(from, &info), ERR_NONE);
    CopyOptions options(CopyDurability::kFlushed);
    options.expected = &info;
    options.progress = [&](int64_t, int64_t) {
      if (rewritten) return true;
      rewritten = true;
      // Once the small files' copies are held ahead (they and the large one's are the
      // unnamed files in the destination), every source is written anew.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (UnnamedFilesIn(destination) < kSmall + 1 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
      }
      EXPECT_GE(UnnamedFilesIn(destination), kSmall + 1) << "the copies ahead were never made";
      Rewrite(source + "/A-LARGE.DAT", 0, "new", race.writer);
      for (int i = 1; i <= kSmall; ++i) Rewrite(source + "/" + names[i], 0, "NEW", race.writer);
      return true;
    };
    ErrorCode error = fs->CopyFile(from, to, options);
    if (error == ERR_NONE) error = fs->DeleteUnchangedFile(from, info);
    EXPECT_TRUE(error == ERR_NONE || error == ERR_SOURCE_CHANGED) << name << ": " << error;
  }
  fs->DropPlannedCopies();
  ASSERT_TRUE(rewritten);
  for (const std::string& name : names) {
    const std::string last =
        name == names[0] ? "new" + std::string((20 << 20) - 3, 'L') : "NEW bytes of " + name;
    const std::string kept = Read(source + "/" + name);
    if (kept != "<missing>") {
      EXPECT_EQ(kept, last) << name;
    } else {
      EXPECT_EQ(Read(destination + "/" + name) == last, true) << name << " lost its last bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Races, CopyRaceTest,
    ::testing::Values(
        Race{DiskKind::kTmpfs, Writer::kRestoresTime, "NanosecondsTimeRestored"},
        Race{DiskKind::kTmpfs, Writer::kKeepsClock, "NanosecondsPlainRewrite"},
        Race{DiskKind::kExt4WholeSeconds, Writer::kRestoresTime, "WholeSecondsTimeRestored"},
        Race{DiskKind::kExt4WholeSeconds, Writer::kKeepsClock, "WholeSecondsPlainRewrite"}),
    [](const ::testing::TestParamInfo<Race>& info) { return info.param.what; });

}  // namespace
}  // namespace mivex
