/*
 * Runs changes against a dry-run layer over a real file system in a temporary tree, and checks
 * that later calls see their effects while the disk keeps its contents. The layer answers from
 * what the run has made, copied or deleted so far, combined with what the disk holds. The calls
 * within a test therefore build on each other and their order matters. Refusals are checked too,
 * since a dry run is useful only if it meets the errors a real run would.
 */
#include "platform/dry_run/dry_run_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/posix/posix_file_system.h"
#include "tests/support/fat_rules_file_system.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using Names = std::vector<std::string>;

// The members are built in the order they are declared: tree supplies the paths for real, and fs
// works on *real. The host directories of both drives are made last, in the constructor's body.
class DryRunFileSystemTest : public ::testing::Test {
 protected:
  DryRunFileSystemTest()
      : real(MakePosixFileSystem(
            DriveTable::FromText(("C=" + tree.Path("c") + ";D=" + tree.Path("d")).c_str()))),
        fs(*real) {
    tree.MakeDir("c");
    tree.MakeDir("d");
  }
  // Lists through the dry run and not from the disk. The pattern *.* also matches names without a
  // dot, such as NEW.
  Names List(const std::string& directory, ListKind kind = ListKind::kFiles) {
    Names names;
    EXPECT_EQ(fs.List(directory, "*.*", kind, &names), ERR_NONE) << directory;
    return names;
  }

  testing::TempTree tree;
  std::unique_ptr<FileSystem> real;
  DryRunFileSystem fs;
};

TEST_F(DryRunFileSystemTest, WhatWasMadeReadsAsMadeAndTheDiskStaysAsItWas) {
  tree.Write("c/SRC/A.TXT", "abc", 1'600'000'000);
  tree.Write("d/OLD.TXT", "old");
  const Names before = tree.List();

  ASSERT_EQ(fs.CreateDirectory("D:\\NEW"), ERR_NONE);
  EXPECT_EQ(fs.CreateDirectory("D:\\NEW"), ERR_FILE_ALREADY_EXISTS);
  EXPECT_EQ(List("D:\\NEW"), Names{});  // made: empty, whatever the disk holds
  EXPECT_EQ(List("D:\\", ListKind::kDirectories), Names{"NEW"});
  FileInfo info;
  // The two errors differ by the parent: NEW exists in the dry run and only the file is missing,
  // while NEW\SUB does not exist at all.
  EXPECT_EQ(fs.GetFileInfo("D:\\NEW\\A.TXT", &info), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs.GetFileInfo("D:\\NEW\\SUB\\A.TXT", &info), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(fs.CopyFile("C:\\SRC\\A.TXT", "D:\\MISSING\\A.TXT", {}), ERR_PATH_NOT_FOUND);

  ASSERT_EQ(fs.CopyFile("C:\\SRC\\A.TXT", "D:\\NEW\\A.TXT", {}), ERR_NONE);
  ASSERT_EQ(fs.GetFileInfo("d:\\new\\a.txt", &info), ERR_NONE);
  // Nothing was written, so length and time are those of the source: the 3 bytes of "abc" and its
  // old modification time.
  EXPECT_EQ(info.length, 3);
  EXPECT_EQ(info.modified.seconds, 1'600'000'000);
  EXPECT_FALSE(info.nameAsAsked);  // found under the case it was given: A.TXT
  EXPECT_EQ(List("D:\\NEW"), Names{"A.TXT"});
  EXPECT_EQ(fs.RemoveDirectory("D:\\NEW"), ERR_PATH_FILE_ACCESS);  // not empty

  FileInfo source;
  ASSERT_EQ(fs.GetFileInfo("C:\\SRC\\A.TXT", &source), ERR_NONE);
  FileInfo changed = source;
  // One differing field, length 4 instead of 3, is enough for a refusal. The refused call must
  // leave the file in place, or the next delete would fail.
  changed.length = 4;
  EXPECT_EQ(fs.DeleteUnchangedFile("C:\\SRC\\A.TXT", changed), ERR_SOURCE_CHANGED);
  ASSERT_EQ(fs.DeleteUnchangedFile("C:\\SRC\\A.TXT", source), ERR_NONE);
  EXPECT_EQ(List("C:\\SRC"), Names{});
  EXPECT_EQ(fs.GetFileInfo("C:\\SRC\\A.TXT", &info), ERR_FILE_NOT_FOUND);
  ASSERT_EQ(fs.RemoveDirectory("C:\\SRC"), ERR_NONE);  // empty once its file is gone
  EXPECT_EQ(List("C:\\", ListKind::kDirectories), Names{});
  ASSERT_EQ(fs.DeleteFile("D:\\OLD.TXT"), ERR_NONE);
  EXPECT_EQ(fs.DeleteFile("D:\\OLD.TXT"), ERR_FILE_NOT_FOUND);

  std::unique_ptr<TextFile> scripts;
  // The name was deleted in the dry run but still exists on disk. Opening it to replace, writing
  // and closing all succeed, yet the text must not reach the disk, where the file still reads
  // "old".
  ASSERT_EQ(fs.OpenTextFile("D:\\OLD.TXT", TextMode::kReplace, &scripts), ERR_NONE);
  EXPECT_EQ(scripts->Write("new text"), ERR_NONE);
  EXPECT_EQ(scripts->Close(), ERR_NONE);

  EXPECT_EQ(tree.List(), before);
  EXPECT_EQ(tree.Read("d/OLD.TXT"), "old");
  EXPECT_EQ(tree.Read("c/SRC/A.TXT"), "abc");
}

TEST_F(DryRunFileSystemTest, OnePassListsBothKindsAsTheRunLeftThem) {
  tree.Write("c/A.TXT", "a");
  tree.Write("d/OLD.TXT", "old");
  tree.Write("d/KEEP.DAT", "keep");
  tree.MakeDir("d/REAL");
  tree.MakeDir("d/GONE");
  ASSERT_EQ(fs.CreateDirectory("D:\\NEW"), ERR_NONE);
  ASSERT_EQ(fs.CopyFile("C:\\A.TXT", "D:\\B.TXT", {}), ERR_NONE);
  ASSERT_EQ(fs.DeleteFile("D:\\OLD.TXT"), ERR_NONE);
  ASSERT_EQ(fs.RemoveDirectory("D:\\GONE"), ERR_NONE);

  Names files, directories;
  // The pattern applies to files only: KEEP.DAT is filtered out, while NEW and REAL are listed
  // without matching *.TXT. Entries made in the run are merged with those on disk, and OLD.TXT and
  // GONE are left out.
  ASSERT_EQ(fs.ListEntries("D:\\", "*.TXT", &files, &directories), ERR_NONE);
  EXPECT_EQ(files, Names{"B.TXT"});
  EXPECT_EQ(directories, (Names{"NEW", "REAL"}));
  EXPECT_EQ(List("D:\\", ListKind::kDirectories), directories);
  // Both vectors still hold the names from the call before, so the empty results show that they
  // are replaced and not added to.
  ASSERT_EQ(fs.ListEntries("D:\\NEW", "*.*", &files, &directories), ERR_NONE);
  EXPECT_EQ(files, Names{});
  EXPECT_EQ(directories, Names{});
  // The directory is still on disk; only the dry run's record of its removal makes the path
  // missing.
  EXPECT_EQ(fs.ListEntries("D:\\GONE", "*.*", &files, &directories), ERR_PATH_NOT_FOUND);
}

TEST_F(DryRunFileSystemTest, ACopyRefusesWhatARealOneRefuses) {
  tree.Write("c/A.TXT", "a");
  tree.MakeDir("d/A.TXT");
  tree.MakeDir("c/DIR");
  EXPECT_EQ(fs.CopyFile("C:\\A.TXT", "D:\\A.TXT", {}), ERR_PATH_FILE_ACCESS);  // a directory
  EXPECT_EQ(fs.CopyFile("C:\\DIR", "D:\\B.TXT", {}), ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(fs.CopyFile("C:\\NONE.TXT", "D:\\B.TXT", {}), ERR_FILE_NOT_FOUND);
  CopyOptions asNew;
  asNew.target = CopyTarget::kNewName;
  // The first copy succeeds because the two refused copies to B.TXT left no trace. The second
  // meets the file that the first one made in the dry run.
  ASSERT_EQ(fs.CopyFile("C:\\A.TXT", "D:\\B.TXT", asNew), ERR_NONE);
  EXPECT_EQ(fs.CopyFile("C:\\A.TXT", "D:\\B.TXT", asNew), ERR_FILE_ALREADY_EXISTS);
  FileInfo expected;
  ASSERT_EQ(fs.GetFileInfo("C:\\A.TXT", &expected), ERR_NONE);
  // The length still matches; ten seconds' difference in time alone makes the source count as
  // changed.
  expected.modified.seconds += 10;
  CopyOptions checked;
  checked.expected = &expected;
  EXPECT_EQ(fs.CopyFile("C:\\A.TXT", "D:\\C.TXT", checked), ERR_SOURCE_CHANGED);
}

// A link is "copied" as a link, and meets only a link at its name, as a real copy;
// nothing is made.
TEST_F(DryRunFileSystemTest, ALinkIsCopiedAsALinkOnlyWhereARealCopyWouldBe) {
  // The target "elsewhere" does not exist, so a copy that followed the link would fail instead of
  // making a link.
  tree.Link("elsewhere", "c/LINK");
  tree.Write("c/FILE", "f");
  tree.Write("d/FILE", "f");
  tree.Link("old", "d/OLDLINK");
  ASSERT_EQ(mkfifo(tree.Path("c/PIPE").c_str(), 0600), 0);
  const Names before = tree.List();
  // Both mismatches are tried: a link onto a plain file, and a plain file onto a link.
  EXPECT_EQ(fs.CopyFile("C:\\LINK", "D:\\FILE", {}), ERR_NOT_A_FILE);
  EXPECT_EQ(fs.CopyFile("C:\\FILE", "D:\\OLDLINK", {}), ERR_NOT_A_FILE);
  EXPECT_EQ(fs.CopyFile("C:\\PIPE", "D:\\PIPE", {}), ERR_PATH_FILE_ACCESS);
  ASSERT_EQ(fs.CopyFile("C:\\LINK", "D:\\OLDLINK", {}), ERR_NONE);
  ASSERT_EQ(fs.CopyFile("C:\\LINK", "D:\\NEWLINK", {}), ERR_NONE);
  FileInfo info;
  ASSERT_EQ(fs.GetFileInfo("D:\\NEWLINK", &info), ERR_NONE);
  EXPECT_EQ(info.kind, EntryKind::kLink);
  EXPECT_EQ(info.length, 9);  // "elsewhere"
  // The refused PIPE is absent, and OLDLINK appears once although both the disk and the dry run
  // hold it.
  EXPECT_EQ(List("D:\\"), (Names{"FILE", "NEWLINK", "OLDLINK"}));
  EXPECT_EQ(List("C:\\"), (Names{"FILE", "LINK", "PIPE"}));
  EXPECT_EQ(tree.List(), before);
  EXPECT_EQ(tree.LinkText("d/OLDLINK"), "old");
}

// A dry run tells a disk without links from what it reads of it, writing nothing.
TEST_F(DryRunFileSystemTest, ALinkToADiskWithoutLinksIsTheErrorARealRunWouldMeet) {
  tree.Link("elsewhere", "c/LINK");
  // Only D follows FAT rules; C on the same tree still takes links, as the copy to LINK2 shows.
  FatRulesFileSystem fat(*real, 'D');
  DryRunFileSystem dry(fat);
  EXPECT_EQ(dry.CopyFile("C:\\LINK", "D:\\LINK", {}), ERR_LINK_NOT_HELD);
  ASSERT_EQ(dry.CreateDirectory("D:\\NEW"), ERR_NONE);  // made only in the dry run
  // NEW is not on the disk, so nothing can be read at that path itself, yet the answer must match
  // that for the drive's root.
  EXPECT_EQ(dry.CopyFile("C:\\LINK", "D:\\NEW\\LINK", {}), ERR_LINK_NOT_HELD);
  EXPECT_EQ(dry.CopyFile("C:\\LINK", "C:\\LINK2", {}), ERR_NONE);
  EXPECT_EQ(tree.List("d"), Names{});
}

}  // namespace
}  // namespace mivex
