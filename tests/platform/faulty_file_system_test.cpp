/*
 * Exercises a wrapper that injects errors into a working file system. Each test puts files in the
 * temporary tree, arms a fault with Fail or StopCopyHalfway, runs the operation through the
 * wrapper, then checks both the returned error and what is on disk. Calls that no armed fault
 * matches reach the real file system underneath and have their normal effect.
 */
#include "tests/support/faulty_file_system.h"

#include <gtest/gtest.h>

#include "platform/posix/copy/pending_file.h"
#include "platform/posix/posix_file_system.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using Names = std::vector<std::string>;

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  FaultyFileSystemTest()
      : real(MakePosixFileSystem(
            DriveTable::FromText(("C=" + tree.Path("c") + ";D=" + tree.Path("d")).c_str()))),
        fs(*real) {
    tree.MakeDir("c");
    tree.MakeDir("d");
  }
  // The order of these members matters: real is built from the tree's paths and fs wraps *real, so
  // they are constructed in this order and destroyed in reverse.
  testing::TempTree tree;
  std::unique_ptr<FileSystem> real;
  FaultyFileSystem fs;
};

TEST_F(FaultyFileSystemTest, FailsChosenOperationsForChosenPathsAndTimes) {
  tree.Write("c/a.txt", "a");
  tree.Write("c/b.txt", "b");
  fs.Fail(FsOperation::kGetFileInfo, ERR_DISK_NOT_READY, "b.TXT", 2);
  FileInfo info;
  EXPECT_EQ(fs.GetFileInfo("C:\\a.txt", &info), ERR_NONE);
  // The pattern b.TXT matches b.txt without regard to case, and the call for a.txt above used up
  // neither of the two failures.
  EXPECT_EQ(fs.GetFileInfo("C:\\b.txt", &info), ERR_DISK_NOT_READY);
  EXPECT_EQ(fs.GetFileInfo("C:\\b.txt", &info), ERR_DISK_NOT_READY);
  EXPECT_EQ(fs.GetFileInfo("C:\\b.txt", &info), ERR_NONE);  // twice only
  EXPECT_EQ(fs.Calls(FsOperation::kGetFileInfo), 4);

  fs.Fail(FsOperation::kCopyFile, ERR_PERMISSION_DENIED, "D:\\");  // for ever, by destination
  EXPECT_EQ(fs.CopyFile("C:\\a.txt", "D:\\a.txt", CopyDurability::kNormal), ERR_PERMISSION_DENIED);
  EXPECT_EQ(fs.CopyFile("C:\\a.txt", "D:\\a.txt", CopyDurability::kNormal), ERR_PERMISSION_DENIED);
  EXPECT_EQ(fs.CopyFile("C:\\a.txt", "C:\\c.txt", CopyDurability::kNormal), ERR_NONE);
  fs.ClearFaults();
  EXPECT_EQ(fs.CopyFile("C:\\a.txt", "D:\\a.txt", CopyDurability::kNormal), ERR_NONE);
  // Two refused and two completed copies make four: failed calls are counted too, and ClearFaults
  // does not reset the count.
  EXPECT_EQ(fs.Calls(FsOperation::kCopyFile), 4);
}

TEST_F(FaultyFileSystemTest, WritesToOpenedTextFilesFail) {
  fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL, "LOG", 1);
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(fs.OpenTextFile("C:\\log.txt", TextMode::kCreate, &file), ERR_NONE);
  EXPECT_EQ(file->Write("lost"), ERR_DISK_FULL);
  EXPECT_EQ(file->Write("kept"), ERR_NONE);
  EXPECT_EQ(file->Close(), ERR_NONE);
  // Only the second write reached the file; the failed one left no part of its text behind.
  EXPECT_EQ(tree.Read("c/log.txt"), "kept");
  fs.Fail(FsOperation::kOpenTextFile, ERR_PERMISSION_DENIED);
  EXPECT_EQ(fs.OpenTextFile("C:\\log.txt", TextMode::kRead, &file), ERR_PERMISSION_DENIED);
  // The failed open clears the pointer, which until then still held the closed file from above.
  EXPECT_EQ(file, nullptr);
}

TEST_F(FaultyFileSystemTest, CopyStoppedHalfwayLeavesTheDestinationAsItWas) {
  tree.Write("c/big.dat", std::string(1000, 'n'));
  tree.Write("d/big.dat", "old");
  tree.Write("c/next.dat", "next");
  fs.StopCopyHalfway("BIG");
  EXPECT_EQ(fs.CopyFile("C:\\next.dat", "D:\\next.dat", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(fs.CopyFile("C:\\big.dat", "D:\\big.dat", CopyDurability::kNormal), ERR_DISK_FULL);
  EXPECT_EQ(tree.Read("d/big.dat"), "old");
  const std::string partial = "d/" + IncompleteCopyName("big.dat");
  // Half of the 1000 bytes stays under the temporary name, while the old copy keeps its own name
  // and content.
  EXPECT_EQ(tree.Read(partial), std::string(500, 'n'));
  Names listed;
  ASSERT_EQ(fs.List("D:\\", "*.*", ListKind::kFiles, &listed), ERR_NONE);
  EXPECT_EQ(listed, (Names{"big.dat", "next.dat"}));  // the partial copy is hidden
  EXPECT_EQ(fs.DeleteIncompleteCopy("D:\\BIG.DAT"), ERR_NONE);
  EXPECT_FALSE(tree.Exists(partial));
  // Only the next copy stops.
  EXPECT_EQ(fs.CopyFile("C:\\big.dat", "D:\\big.dat", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.Read("d/big.dat"), std::string(1000, 'n'));
  // A link has no half: it fails whole, leaving nothing.
  tree.Link("big.dat", "c/big.link");
  fs.StopCopyHalfway("LINK");
  EXPECT_EQ(fs.CopyFile("C:\\big.link", "D:\\big.link", CopyDurability::kNormal), ERR_DISK_FULL);
  EXPECT_EQ(tree.List("d"), (Names{"big.dat", "next.dat"}));
}

TEST_F(FaultyFileSystemTest, KeptPartialCopyCannotBeDeleted) {
  tree.Write("c/big.dat", std::string(10, 'n'));
  fs.StopCopyHalfway("", ERR_DEVICE_IO, true);
  EXPECT_EQ(fs.CopyFile("C:\\big.dat", "D:\\new.dat", CopyDurability::kFlushed), ERR_DEVICE_IO);
  EXPECT_FALSE(tree.Exists("d/new.dat"));
  // The last argument of StopCopyHalfway makes the partial file resist deletion, so a caller's
  // handling of a failed cleanup can be tested.
  EXPECT_NE(fs.DeleteIncompleteCopy("D:\\new.dat"), ERR_NONE);
  EXPECT_TRUE(tree.Exists("d/" + IncompleteCopyName("new.dat")));
}

}  // namespace
}  // namespace mivex
