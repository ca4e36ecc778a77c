#include "platform/posix/time_resolution.h"

#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/posix/posix_file_system.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

constexpr int64_t kSecond = kNanosecondsPerSecond;

FileInfo At(int64_t seconds, int32_t nanoseconds, int64_t resolution) {
  FileInfo info;
  info.modified = {seconds, nanoseconds};
  info.timeResolution = resolution;
  return info;
}

TEST(IsNewer, NewerOnlyByMoreThanWhatTheCoarserFileSystemRounds) {
  struct Case {
    const char* what;
    FileInfo source, destination;
    bool newer;
  } cases[] = {
      {"full precision: one nanosecond counts", At(100, 1, 1), At(100, 0, 1), true},
      {"full precision: the same time", At(100, 5, 1), At(100, 5, 1), false},
      {"1 s disk kept the second only", At(100, 900'000'000, 1), At(100, 0, kSecond), false},
      {"1 s disk, source changed later", At(101, 200'000'000, 1), At(100, 0, kSecond), true},
      {"FAT rounded up", At(101, 100'000'000, 1), At(102, 0, 2 * kSecond), false},
      {"FAT rounded up, copied back", At(102, 0, 2 * kSecond), At(101, 100'000'000, 1), false},
      {"FAT rounded down", At(101, 900'000'000, 1), At(100, 0, 2 * kSecond), false},
      {"FAT, source changed 3 s later", At(105, 0, 1), At(102, 0, 2 * kSecond), true},
      {"the coarse side is the source", At(102, 0, 1), At(101, 0, 2 * kSecond), false},
      {"older", At(90, 0, 1), At(100, 0, kSecond), false},
      {"far apart, no overflow", At(LLONG_MAX, 0, 1), At(LLONG_MIN, 0, 1), true},
      {"far apart the other way", At(LLONG_MIN, 0, 1), At(LLONG_MAX, 0, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNewer(c.source, c.destination), c.newer) << c.what;
}

TEST(ResolutionFromReadBack, TheSmallestStepThatExplainsEveryTimeKept) {
  const std::vector<FileTime> set = {{1'234'567'891, 123'456'789}, {1'234'567'892, 123'456'789}};
  struct Case {
    const char* what;
    std::vector<FileTime> kept;
    int64_t resolution;
  } cases[] = {
      {"kept exactly", set, 1},
      {"100 ns, down", {{1'234'567'891, 123'456'700}, {1'234'567'892, 123'456'700}}, 100},
      {"10 ms, up", {{1'234'567'891, 130'000'000}, {1'234'567'892, 130'000'000}}, 10'000'000},
      {"1 s, down", {{1'234'567'891, 0}, {1'234'567'892, 0}}, kSecond},
      {"1 s, up: the first looks like FAT", {{1'234'567'892, 0}, {1'234'567'893, 0}}, kSecond},
      {"2 s, down", {{1'234'567'890, 0}, {1'234'567'892, 0}}, 2 * kSecond},
      {"2 s, up: the second tells it", {{1'234'567'892, 0}, {1'234'567'894, 0}}, 2 * kSecond},
      {"times not kept at all", {{1'766'000'000, 0}, {1'766'000'000, 0}}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolutionFromReadBack(set, c.kept), c.resolution) << c.what;
}

// A file is settled once its last change lies a whole step (and a clock tick) back; a
// modification time ahead of the clock, as a user may set, keeps nothing waiting.
TEST(UntilSettled, WaitsOnlyForAChangeWithinTheStep) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  auto at = [&](int64_t secondsAgo) {
    struct timespec time = now;
    time.tv_sec -= secondsAgo;
    return time;
  };
  struct Case {
    int64_t changedAgo, modifiedAgo, resolution;
    bool waits;
  } cases[] = {
      {0, 100, kSecond, true},       // just changed: a write in the same second is unseen
      {0, 100, 1, true},             // even on a fine disk, for a tick of the kernel's clock
      {100, 100, kSecond, false},    // long settled
      {100, 0, 2 * kSecond, true},   // written just now where the change time is not kept
      {100, -3600, kSecond, false},  // dated an hour ahead: tells nothing
      {-3600, 100, kSecond, true},   // a change time ahead (a share's clock): waited for
  };
  for (const Case& c : cases) {
    struct stat status {};
    status.st_ctim = at(c.changedAgo);
    status.st_mtim = at(c.modifiedAgo);
    const int64_t wait = UntilSettled(status, c.resolution);
    EXPECT_EQ(wait > 0, c.waits) << c.changedAgo << " " << c.modifiedAgo << " " << c.resolution;
    EXPECT_LE(wait, c.resolution + 2 * 10'000'000) << "never longer than a step and two ticks";
  }
}

// The probe on real file systems, through the platform, and what a copy carries.
class RealDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(seconds.mounted()) << seconds.error();
    ASSERT_TRUE(memory.mounted()) << memory.error();
    std::string mapping = "S=" + tree.Path("seconds") + ";T=" + tree.Path("tmpfs");
    fs = MakePosixFileSystem(DriveTable::FromText(mapping.c_str()));
  }

  testing::TempTree tree;
  testing::ScratchDisk seconds{testing::DiskKind::kExt4WholeSeconds, tree.Path("seconds")};
  testing::ScratchDisk memory{testing::DiskKind::kTmpfs, tree.Path("tmpfs")};
  std::unique_ptr<FileSystem> fs;
};

TEST_F(RealDisksTest, EachFileSystemReportsTheStepItKeepsTimesInAndIsLeftAsItWas) {
  for (const char* disk : {"seconds", "tmpfs"}) tree.Write(std::string(disk) + "/dir/f", "x");
  struct stat before;
  ASSERT_EQ(stat(tree.Path("seconds/dir").c_str(), &before), 0);

  FileInfo info;
  ASSERT_EQ(fs->GetFileInfo("S:\\DIR\\F", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, kSecond);
  ASSERT_EQ(fs->GetFileInfo("T:\\DIR\\F", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, 1);
  ASSERT_EQ(fs->GetFileInfo("S:\\DIR", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, kSecond);

  EXPECT_EQ(tree.List("seconds/dir"), std::vector<std::string>{"f"});
  struct stat after;
  ASSERT_EQ(stat(tree.Path("seconds/dir").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// What a dry run does: the step is read off the times already there, and a file whose
// times were set to whole seconds on a fine disk does not make it look coarse.
TEST_F(RealDisksTest, WithoutWritingTheStepIsToldFromTheTimesOnTheDisk) {
  tree.Write("seconds/dir/f", "x", 1'700'000'000);
  tree.Write("tmpfs/dir/f", "x", 1'700'000'000);
  std::string mapping = "S=" + tree.Path("seconds") + ";T=" + tree.Path("tmpfs");
  std::unique_ptr<FileSystem> readOnly =
      MakePosixFileSystem(DriveTable::FromText(mapping.c_str()), {}, {}, DiskProbes::kReadOnly);
  FileInfo info;
  ASSERT_EQ(readOnly->GetFileInfo("S:\\DIR\\F", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, kSecond);
  ASSERT_EQ(readOnly->GetFileInfo("T:\\DIR\\F", &info), ERR_NONE);
  EXPECT_LT(info.timeResolution, 10'000'000);  // the kernel's clock ticks are finer
  EXPECT_EQ(InferTimeResolution(-1), 0);
}

TEST_F(RealDisksTest, ADirectoryWhereTheProbeCannotWriteLeavesItToTheNextDirectory) {
  tree.Write("seconds/locked/f", "x");
  tree.Write("seconds/open/g", "x");
  // Immutable: not even root may make a file in it.
  ASSERT_EQ(testing::RunCommand("chattr +i '" + tree.Path("seconds/locked") + "'"), "");

  FileInfo info;
  ASSERT_EQ(fs->GetFileInfo("S:\\LOCKED\\F", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, 1);  // not known yet: compared exactly
  ASSERT_EQ(fs->GetFileInfo("S:\\OPEN\\G", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, kSecond);
  ASSERT_EQ(fs->GetFileInfo("S:\\LOCKED\\F", &info), ERR_NONE);
  EXPECT_EQ(info.timeResolution, kSecond);
  EXPECT_EQ(testing::RunCommand("chattr -i '" + tree.Path("seconds/locked") + "'"), "");
}

TEST_F(RealDisksTest, ACopyCarriesThePermissionBitsExactlyWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"script.sh", 0755}, {"document.txt", 0644}, {"private", 0600},
               {"shared", 0777},    {"readonly", 0444},     {"setuid", 04755}};
  for (const Case& c : cases) {
    tree.Write(std::string("tmpfs/src/") + c.name, c.name);
    ASSERT_EQ(chmod(tree.Path(std::string("tmpfs/src/") + c.name).c_str(), c.mode), 0);
  }
  tree.MakeDir("seconds/dst");
  tree.MakeDir("tmpfs/dst");
  tree.Write("seconds/dst/document.txt", "an older copy");  // replaced: the old mode goes too
  ASSERT_EQ(chmod(tree.Path("seconds/dst/document.txt").c_str(), 0600), 0);

  mode_t old = umask(077);
  for (const char* dst : {"S:\\DST\\", "T:\\DST\\"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(fs->CopyFile(std::string("T:\\SRC\\") + c.name, dst + std::string(c.name),
                             CopyDurability::kNormal),
                ERR_NONE)
          << dst << c.name;
    }
  }
  umask(old);
  for (const char* dst : {"seconds/dst/", "tmpfs/dst/"}) {
    for (const Case& c : cases) {
      struct stat status;
      ASSERT_EQ(stat(tree.Path(dst + std::string(c.name)).c_str(), &status), 0);
      // The copy has its source's owner, so set-user-ID stays with it.
      EXPECT_EQ(status.st_mode & 07777, c.mode) << dst << c.name;
      EXPECT_EQ(tree.Read(dst + std::string(c.name)), c.name);
    }
  }
}

}  // namespace
}  // namespace mivex
