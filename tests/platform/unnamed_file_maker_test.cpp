#include "platform/posix/copy/unnamed_file_maker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

struct Directory {
  explicit Directory(const std::string& path)
      : descriptor(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    fstat(descriptor, &status);
  }
  ~Directory() { close(descriptor); }
  int descriptor;
  struct stat status {};
};

// The next file made ahead, waiting (without a clock) for the helper to make it.
int TakeWhenMade(UnnamedFileMaker& maker, const Directory& directory, mode_t mode,
                 struct stat* made = nullptr) {
  for (int tries = 0; tries < 10'000'000; ++tries) {
    int file = maker.Take(directory.status.st_dev, directory.status.st_ino, mode, made).Release();
    if (file >= 0) return file;
    std::this_thread::yield();
  }
  return -1;
}

TEST(UnnamedFileMaker, FilesMadeAheadBelongToTheirDirectoryAndModeAndAreClosedWhenNotTaken) {
  testing::TempTree tree;
  tree.MakeDir("one");
  tree.MakeDir("two");
  const int before = OpenDescriptors();
  {
    Directory one(tree.Path("one")), two(tree.Path("two"));
    UnnamedFileMaker maker;
    maker.Want(one.descriptor, one.status.st_dev, one.status.st_ino, 0640, 4);
    struct stat made {};
    int file = TakeWhenMade(maker, one, 0640, &made);
    ASSERT_GE(file, 0);
    // Made for another directory or another mode: not given out.
    EXPECT_FALSE(maker.Take(two.status.st_dev, two.status.st_ino, 0640));
    EXPECT_FALSE(maker.Take(one.status.st_dev, one.status.st_ino, 0600));
    // Unnamed until linked in, then a file of that directory with that mode.
    EXPECT_EQ(tree.List("one"), std::vector<std::string>{});
    ASSERT_EQ(write(file, "x", 1), 1);
    ASSERT_EQ(linkat(file, "", one.descriptor, "made", AT_EMPTY_PATH), 0);
    close(file);
    EXPECT_EQ(tree.Read("one/made"), "x");
    struct stat status;
    ASSERT_EQ(stat(tree.Path("one/made").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u & ~static_cast<mode_t>(umask(umask(0))));
    // The identity given out with it is the file's own.
    EXPECT_EQ(made.st_ino, status.st_ino);
    EXPECT_EQ(made.st_dev, status.st_dev);

    // Another directory: what was made for the first is dropped.
    maker.Want(two.descriptor, two.status.st_dev, two.status.st_ino, 0600, 2);
    file = TakeWhenMade(maker, two, 0600);
    ASSERT_GE(file, 0);
    close(file);
    EXPECT_FALSE(maker.Take(one.status.st_dev, one.status.st_ino, 0640));
    file = TakeWhenMade(maker, two, 0600);
    ASSERT_GE(file, 0);
    close(file);
    EXPECT_FALSE(maker.Drop());  // both wanted were taken: none is made after them

    maker.Want(two.descriptor, two.status.st_dev, two.status.st_ino, 0600, 3);
    file = TakeWhenMade(maker, two, 0600);
    ASSERT_GE(file, 0);
    close(file);
  }
  // What was never taken is closed with the maker and leaves nothing behind.
  EXPECT_LE(OpenDescriptors(), before);
  EXPECT_EQ(tree.List("two"), std::vector<std::string>{});
}

TEST(UnnamedFileMaker, ReleaseLetsGoOfTheDirectoryAndWhatWasMadeBeforeItReturns) {
  testing::TempTree tree;
  tree.MakeDir("one");
  Directory one(tree.Path("one"));
  UnnamedFileMaker maker;
  const int before = OpenDescriptors();
  for (int round = 0; round < 2; ++round) {  // and it makes files again afterwards
    maker.Want(one.descriptor, one.status.st_dev, one.status.st_ino, 0600, 8);
    int file = TakeWhenMade(maker, one, 0600);
    ASSERT_GE(file, 0);
    close(file);
    maker.Release();
    EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
    EXPECT_FALSE(maker.Take(one.status.st_dev, one.status.st_ino, 0600));
  }
}

}  // namespace
}  // namespace mivex
