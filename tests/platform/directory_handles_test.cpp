#include "platform/posix/paths/directory_handles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

// A directory handed out stays open, and stays that directory, for as long as its holder
// keeps it: however many other directories are opened and kept meanwhile, and after the
// kept ones are let go.
TEST(DirectoryHandles, AHandedOutDirectoryOutlivesItsPlaceAmongTheKeptOnes) {
  testing::TempTree tree;
  std::vector<std::string> directories;
  for (int i = 0; i < 12; ++i) {
    std::string name(1, 'd');  // built in steps: GCC 12's -O3 misreads "d" + string
    name += std::to_string(i);
    directories.push_back(tree.Path(name));
    tree.MakeDir(name);
  }
  struct stat first;
  ASSERT_EQ(stat(directories[0].c_str(), &first), 0);
  DirectoryHandles handles([] { return int64_t{0}; });
  const SharedFd held = handles.Descriptor(directories[0]);
  ASSERT_TRUE(held);
  std::vector<SharedFd> others;
  for (size_t i = 1; i < directories.size(); ++i) {
    others.push_back(handles.Descriptor(directories[i]));
    ASSERT_TRUE(others.back());
  }
  handles.ForgetOpen();
  struct stat now;
  ASSERT_EQ(fstat(held.get(), &now), 0);
  EXPECT_EQ(now.st_ino, first.st_ino);
  EXPECT_EQ(now.st_dev, first.st_dev);
  // Every holder has a descriptor of its own directory.
  for (size_t i = 1; i < directories.size(); ++i) {
    struct stat expected, found;
    ASSERT_EQ(stat(directories[i].c_str(), &expected), 0);
    ASSERT_EQ(fstat(others[i - 1].get(), &found), 0);
    EXPECT_EQ(found.st_ino, expected.st_ino) << directories[i];
  }
}

}  // namespace
}  // namespace mivex
