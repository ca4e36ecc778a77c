/*
 * Checks the POSIX implementation of the drive-letter file system against real directories, links,
 * pipes and mounted disks. The fixture maps drives to directories of a temporary tree; a test then
 * changes that tree either through the file system or behind its back, and compares the error
 * codes with what is really on disk. Much of the code is about timing: what was looked up, kept
 * open or copied ahead must not hide a later change. Tests that need another clock or a disk
 * observer replace the fixture's file system with their own. Some tests need root, and those that
 * mount disks fail rather than skip without it.
 */
#include "platform/posix/posix_file_system.h"
#include "platform/posix/copy/pending_file.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "tests/support/corrupting_disk.h"
#include "tests/support/temp_tree.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using Names = std::vector<std::string>;

// Each test gets its own tree, in which c and d stand for drives C: and D:. M: maps to a directory
// that is not created, so it acts as a drive with no disk in it. The members are destroyed in
// reverse order, so the file system goes before the tree it works in.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystemTest() {
    tree.MakeDir("c");
    tree.MakeDir("d");
    std::string mapping = "C=" + tree.Path("c") + ";D=" + tree.Path("d") +
                          ",label=BACKUPDISK1;M=" + tree.Path("missing");
    table = DriveTable::FromText(mapping.c_str());
    // With this clock a file the test has just written does not count as fresh. With the default
    // clock MoveByRename answers ERR_NOT_RENAMED for such a file, so the tests that expect a
    // rename depend on this argument.
    fs = MakePosixFileSystem(table, {}, testing::SettledClock);
  }

  Names List(const std::string& directory, const std::string& pattern,
             ListKind kind = ListKind::kFiles) {
    Names names;
    EXPECT_EQ(fs->List(directory, pattern, kind, &names), ERR_NONE) << directory;
    return names;
  }

  ErrorCode InfoError(const std::string& path) {
    FileInfo info;
    return fs->GetFileInfo(path, &info);
  }

  // Failure to open gives a marker text instead of an error code, so that a comparison with the
  // expected content fails and shows why. At most 1 MiB is read, so larger files have to be
  // compared through tree.Read.
  std::string ReadText(const std::string& path) {
    std::unique_ptr<TextFile> file;
    if (fs->OpenTextFile(path, TextMode::kRead, &file) != ERR_NONE) return "<unreadable>";
    std::string content;
    EXPECT_EQ(file->Read(1 << 20, &content), ERR_NONE);
    EXPECT_EQ(file->Close(), ERR_NONE);
    return content;
  }

  // A failed ASSERT in a helper returns from the helper only; the test that called it goes on,
  // already marked as failed.
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), tree.Path(relative).c_str()), 0);
  }
  void Fifo(const std::string& relative) {
    ASSERT_EQ(mkfifo(tree.Path(relative).c_str(), 0600), 0);
  }

  testing::TempTree tree;
  DriveTable table;
  std::unique_ptr<FileSystem> fs;
};

TEST_F(PosixFileSystemTest, AnyLetterCaseReachesTheFile) {
  tree.Write("c/Data/Sub/Report.Txt", "report");
  // The directory Other does not exist, so "Other\.." has to cancel out in the text of the path
  // before anything is looked up. Doubled separators, forward slashes and a missing backslash
  // after the drive all lead to the same file, whose content "report" is 6 bytes long.
  for (const char* path :
       {"C:\\Data\\Sub\\Report.Txt", "c:\\DATA\\SUB\\REPORT.TXT", "C:\\data\\sub\\report.txt",
        "C:/data/Sub/report.TXT", "C:\\DATA\\.\\Other\\..\\Sub\\\\Report.txt",
        "C:DATA\\SUB\\REPORT.TXT"}) {
    FileInfo info;
    ASSERT_EQ(fs->GetFileInfo(path, &info), ERR_NONE) << path;
    EXPECT_EQ(info.length, 6) << path;
  }
  std::string canonical;
  ASSERT_EQ(fs->ResolveDirectory("c:\\DATA\\sub\\", &canonical), ERR_NONE);
  EXPECT_EQ(canonical, "C:\\Data\\Sub");
  // ".." never climbs above the drive's root.
  ASSERT_EQ(fs->ResolveDirectory("C:\\..\\..\\DATA", &canonical), ERR_NONE);
  EXPECT_EQ(canonical, "C:\\Data");
}

TEST_F(PosixFileSystemTest, CreatedNamesKeepTheCaseGiven) {
  ASSERT_EQ(fs->CreateDirectory("C:\\NewDir"), ERR_NONE);
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(fs->OpenTextFile("c:\\newdir\\MixedCase.Txt", TextMode::kCreate, &file), ERR_NONE);
  ASSERT_EQ(file->Write("x"), ERR_NONE);
  ASSERT_EQ(file->Close(), ERR_NONE);
  ASSERT_EQ(fs->CopyFile("C:\\NEWDIR\\MIXEDCASE.TXT", "D:\\Copy.TXT", CopyDurability::kNormal),
            ERR_NONE);
  // Existing parts of a path are matched without regard to case, so newdir and NEWDIR both led to
  // NewDir. Only the last name, which matched nothing, was created with the letters the caller
  // gave.
  EXPECT_EQ(tree.List(), (Names{"c", "c/NewDir", "c/NewDir/MixedCase.Txt", "d", "d/Copy.TXT"}));

  // A file that exists under another case is replaced under its own name.
  tree.Write("c/NewDir/MixedCase.Txt", "newer");
  ASSERT_EQ(fs->CopyFile("C:\\NewDir\\MixedCase.Txt", "D:\\COPY.txt", CopyDurability::kNormal),
            ERR_NONE);
  EXPECT_EQ(tree.List("d"), (Names{"Copy.TXT"}));
  EXPECT_EQ(tree.Read("d/Copy.TXT"), "newer");
}

// A directory we made is known to be empty without reading it, but what another
// program puts in it afterwards is still found in any case.
TEST_F(PosixFileSystemTest, ANewDirectoryShowsWhatOthersPutInIt) {
  ASSERT_EQ(fs->CreateDirectory("D:\\New"), ERR_NONE);
  // This lookup comes before the outside write on purpose: the file system has by then answered
  // from an empty directory, and must not go on doing so once Theirs.txt appears.
  EXPECT_EQ(InfoError("D:\\NEW\\OURS.TXT"), ERR_FILE_NOT_FOUND);
  tree.Write("d/New/Theirs.txt", "theirs");
  FileInfo info;
  ASSERT_EQ(fs->GetFileInfo("D:\\new\\THEIRS.TXT", &info), ERR_NONE);
  // foundName is the spelling on disk, not the one that was asked for.
  EXPECT_EQ(info.foundName, "Theirs.txt");
  ASSERT_EQ(fs->CopyFile("D:\\NEW\\theirs.TXT", "D:\\New\\Ours.txt", CopyDurability::kNormal),
            ERR_NONE);
  EXPECT_EQ(tree.List("d/New"), (Names{"Ours.txt", "Theirs.txt"}));
}

TEST_F(PosixFileSystemTest, NamesThatDifferOnlyInCase) {
  tree.Write("c/x/readme", "lower");
  tree.Write("c/x/README", "upper");
  tree.Write("c/x/ReadMe", "mixed");
  // An exact match wins; otherwise the smallest name in byte order is taken. Capitals sort before
  // small letters, so the order is README, ReadMe, readme, and rEADME finds README. Once README is
  // removed below, the same request finds ReadMe, whose content is "mixed".
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"C:\\X\\readme", "lower"},
      {"C:\\X\\README", "upper"},
      {"C:\\X\\ReadMe", "mixed"},
      {"C:\\X\\rEADME", "upper"},  // no exact match: the first in byte order
  };
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.path), c.content) << c.path;

  // The directory changes behind our back: its new contents count.
  ASSERT_EQ(unlink(tree.Path("c/x/README").c_str()), 0);
  // Sets a directory time that surely differs from the one before, so that the result does not
  // depend on how finely the disk records the time of the removal.
  tree.SetTime("c/x", 1000000000, 5);
  EXPECT_EQ(ReadText("C:\\X\\rEADME"), "mixed");
}

TEST_F(PosixFileSystemTest, CachedDirectoriesFollowOutsideChanges) {
  tree.Write("c/Data/f.txt", "first");
  EXPECT_EQ(ReadText("C:\\DATA\\F.TXT"), "first");
  // Renamed away, and another directory of that name made in another case.
  ASSERT_EQ(rename(tree.Path("c/Data").c_str(), tree.Path("c/Old").c_str()), 0);
  // The old directory still exists as Old with "first" in it. A lookup that went on using the
  // directory it had found earlier would return that text instead of "second".
  tree.Write("c/data/F.TXT", "second");
  tree.SetTime("c", 1000000000, 7);
  EXPECT_EQ(ReadText("C:\\DATA\\F.TXT"), "second");
  // An exact-case name that appears wins over the case-insensitive match.
  tree.Write("c/DATA/F.TXT", "third");
  tree.SetTime("c", 1000000001, 9);
  EXPECT_EQ(ReadText("C:\\DATA\\F.TXT"), "third");
  // Gone altogether.
  std::string canonical;
  std::filesystem::remove_all(tree.Path("c/data"));
  std::filesystem::remove_all(tree.Path("c/DATA"));
  std::filesystem::remove_all(tree.Path("c/Old"));
  // The drive's own directory still stands here, so only the path is missing. Once that directory
  // is removed as well, the same request reports that the disk is not ready.
  EXPECT_EQ(InfoError("C:\\DATA\\F.TXT"), ERR_PATH_NOT_FOUND);
  ASSERT_EQ(rmdir(tree.Path("c").c_str()), 0);
  EXPECT_EQ(InfoError("C:\\DATA\\F.TXT"), ERR_DISK_NOT_READY);
  EXPECT_EQ(fs->ResolveDirectory("C:", &canonical), ERR_DISK_NOT_READY);
}

// A directory that lookups went through a moment ago, swapped for a link to elsewhere:
// no lookup, read or write through its path ever reaches the link's target.
TEST_F(PosixFileSystemTest, ADirectorySwappedForALinkBetweenTwoLookupsIsNeverFollowed) {
  // The clock is shared by value because fs is a member of the fixture and outlives the locals of
  // this test; a reference to a local number would dangle when fs is destroyed.
  auto now = std::make_shared<int64_t>(1000);
  fs = MakePosixFileSystem(table, [now] { return *now; });
  tree.Write("c/Data/f.txt", "inside");
  tree.Write("outside/f.txt", "outside");
  EXPECT_EQ(ReadText("C:\\Data\\f.txt"), "inside");
  EXPECT_EQ(InfoError("C:\\Data\\f.txt"), ERR_NONE);
  ASSERT_EQ(rename(tree.Path("c/Data").c_str(), tree.Path("c/Old").c_str()), 0);
  Link(tree.Path("outside"), "c/Data");
  for (int64_t later : {0, 1000}) {
    *now += later;  // at once, and once nothing looked up or kept open is trusted any more
    SCOPED_TRACE(later);
    // Two outcomes are right here: the old directory may still be open and give "inside", or the
    // path may fail. Only the text behind the link would be wrong.
    EXPECT_NE(ReadText("C:\\Data\\f.txt"), "outside");
    FileInfo info;
    if (fs->GetFileInfo("C:\\Data\\f.txt", &info) == ERR_NONE) {
      // "inside" has 6 bytes and "outside" has 7, so the length alone tells which file was
      // reached.
      EXPECT_EQ(info.length, 6);  // the directory that was opened, now under its new name
    }
    std::unique_ptr<TextFile> file;
    if (fs->OpenTextFile("C:\\Data\\new.txt", TextMode::kCreate, &file) == ERR_NONE) {
      EXPECT_EQ(file->Close(), ERR_NONE);
    }
    (void)fs->CopyFile("C:\\Old\\f.txt", "C:\\Data\\copy.txt", CopyOptions());
    // Neither the new text file nor the copy may have landed behind the link, whether those calls
    // succeeded or not.
    EXPECT_EQ(tree.List("outside"), Names{"f.txt"});
  }
  // After the second pass the kept directory is no longer trusted, and a link in the middle of a
  // path is not followed, so the path counts as missing. The real directory is still reachable
  // under its new name.
  EXPECT_EQ(InfoError("C:\\Data\\f.txt"), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(ReadText("C:\\Old\\f.txt"), "inside");
}

// A destination parent swapped for a link between the lookup and the change of its
// directory's permission bits: the change reaches the directory that was looked up
// (now under another name) or nothing, never the link's target.
TEST_F(PosixFileSystemTest, DirectoryPermissionsNeverGoThroughALinkPutInPlaceOfAParent) {
  auto now = std::make_shared<int64_t>(1000);
  fs = MakePosixFileSystem(table, [now] { return *now; });
  tree.MakeDir("c/src/sub");
  ASSERT_EQ(chmod(tree.Path("c/src/sub").c_str(), 0777), 0);
  tree.MakeDir("d/out/sub");
  tree.MakeDir("standin/sub");
  ASSERT_EQ(chmod(tree.Path("standin/sub").c_str(), 0755), 0);
  FileInfo info;
  // This lookup makes the file system pass through D:\out before the swap. Without it there would
  // be no earlier state that the link could be confused with.
  ASSERT_EQ(fs->GetFileInfo("D:\\out\\sub", &info), ERR_NONE);  // the walk has been there
  ASSERT_EQ(rename(tree.Path("d/out").c_str(), tree.Path("d/old").c_str()), 0);
  Link(tree.Path("standin"), "d/out");
  for (int64_t later : {0, 1000}) {
    *now += later;  // at once, and once nothing kept open is trusted any more
    (void)fs->CopyDirectoryPermissions("C:\\src\\sub", "D:\\out\\sub", DirectoryMetadata());
    struct stat status;
    ASSERT_EQ(stat(tree.Path("standin/sub").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u) << later;
  }
  EXPECT_EQ(fs->CopyDirectoryPermissions("C:\\src\\sub", "D:\\out\\sub", DirectoryMetadata()),
            ERR_PATH_NOT_FOUND);
}

// A walk through more directories than are kept mapped: a directory used again is
// mapped again, with the names it has now, ours included.
TEST_F(PosixFileSystemTest, CaseBlindLookupsHoldInAWalkOfManyDirectories) {
  constexpr int kDirectories = 40;
  auto directory = [](int n) { return "C:\\DIR" + std::to_string(n); };
  for (int n = 0; n < kDirectories; ++n) {
    tree.Write("c/Dir" + std::to_string(n) + "/Name.Txt", std::to_string(n));
  }
  // The second round comes back to each directory after visiting the 39 others, and by then the
  // directory holds a file made in the first round, which must be found along with Name.Txt.
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < kDirectories; ++n) {
      EXPECT_EQ(ReadText(directory(n) + "\\NAME.TXT"), std::to_string(n)) << n;
      std::unique_ptr<TextFile> file;
      // The path itself is written as the content, so reading the file back through an upper-case
      // path below shows both that it was found and that it is the right one of 80 files.
      const std::string made = directory(n) + "\\Made" + std::to_string(round) + ".txt";
      ASSERT_EQ(fs->OpenTextFile(made, TextMode::kCreate, &file), ERR_NONE) << made;
      ASSERT_EQ(file->Write(made), ERR_NONE);
      ASSERT_EQ(file->Close(), ERR_NONE);
    }
  }
  for (int n = 0; n < kDirectories; ++n) {
    for (int round = 0; round < 2; ++round) {
      const std::string made = directory(n) + "\\Made" + std::to_string(round) + ".txt";
      EXPECT_EQ(ReadText(text::Upper(made)), made);
    }
    EXPECT_EQ(List(directory(n), "*.*"), (Names{"Made0.txt", "Made1.txt", "Name.Txt"})) << n;
  }
}

TEST_F(PosixFileSystemTest, ListingRules) {
  for (const char* name : {"a.doc", "B.DOC", "readme", "notes.txt", ".bashrc.doc", "back\\sl.doc",
                           ".mivex-partial~a.doc", ".mivex-partial~1f.0badf00d~time-probe.0"}) {
    tree.Write(std::string("c/") + name, "x");
  }
  Fifo("c/pipe.doc");
  Link(tree.Path("c/a.doc"), "c/link.doc");
  tree.MakeDir("c/sub.doc");
  tree.MakeDir("c/Alpha");
  tree.MakeDir("c/.git");
  Link(tree.Path("c/Alpha"), "c/linkdir");

  // Matching ignores case, and a pattern that ends in ".*" also accepts names without a dot, so
  // "*.*" lists readme and "readme.*" finds it. Names that begin with a dot are listed like
  // others. Temporary copies and the name that contains a backslash appear in no result.
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      // Links (to a file or a directory) and pipes are listed with the files.
      {"*.*",
       {".bashrc.doc", "a.doc", "B.DOC", "link.doc", "linkdir", "notes.txt", "pipe.doc", "readme"}},
      {"*",
       {".bashrc.doc", "a.doc", "B.DOC", "link.doc", "linkdir", "notes.txt", "pipe.doc", "readme"}},
      {"*.DOC", {".bashrc.doc", "a.doc", "B.DOC", "link.doc", "pipe.doc"}},
      {"?.doc", {"a.doc", "B.DOC"}},
      {"??.doc", {}},
      {"READ*", {"readme"}},
      {"readme.*", {"readme"}},
      {"*.t?t", {"notes.txt"}},
      {"*E*", {"notes.txt", "pipe.doc", "readme"}},
      {"", {}},
      {"..\\*.*", {}},
  };
  const Names directories{".git", "Alpha", "sub.doc"};
  for (const Case& c : cases) {
    EXPECT_EQ(List("C:\\", c.pattern), c.expected) << c.pattern;
    // One pass gives both kinds, the directories whatever the pattern.
    Names files{"stale"}, subdirectories{"stale"};
    // Both lists start with a stale entry, which must be gone afterwards: the call replaces their
    // content and does not append to it.
    ASSERT_EQ(fs->ListEntries("C:\\", c.pattern, &files, &subdirectories), ERR_NONE);
    EXPECT_EQ(files, c.expected) << c.pattern;
    EXPECT_EQ(subdirectories, directories) << c.pattern;
  }
  EXPECT_EQ(List("C:\\", "*", ListKind::kDirectories), directories);
  // The pattern has no effect when only directories are listed; with this one, no name would
  // match.
  EXPECT_EQ(List("c:", "ignored", ListKind::kDirectories), directories);
}

TEST_F(PosixFileSystemTest, ListingOrderIgnoresCaseThenBytes) {
  for (const char* name : {"b", "_x", "A", "a", "B", "10", "9"})
    tree.Write(std::string("d/") + name, "");
  // Names are compared as if in capitals, which puts "_x" last: the underscore lies after the
  // capitals but before the small letters in ASCII. Names equal but for case fall back to byte
  // order, so "A" precedes "a". Digits are compared as characters, so "10" comes before "9".
  Names expected{"10", "9", "A", "a", "B", "b", "_x"};
  EXPECT_EQ(List("D:\\", "*.*"), expected);
  EXPECT_EQ(List("D:\\", "*.*"), expected);
}

// Guards the results of lookups made in advance. The loop asks for each name in the source and
// then in the destination, as a comparing walk does, and at F010 changes names that it has not
// reached yet. An answer prepared before those changes would be wrong for F011, F012, F014 and
// F016.
TEST_F(PosixFileSystemTest, LookupsMadeAheadNeverHideOurOwnChanges) {
  // Two trees as a walk compares them: enough names that lookups are made in batches.
  auto name = [](int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "F%03d", i);
    return std::string(buffer);
  };
  for (int i = 0; i < 100; ++i) {
    tree.Write("c/src/" + name(i), "s");
    // Only the even numbers exist in the destination, so that found and missing names alternate.
    if (i % 2 == 0) tree.Write("d/dst/" + name(i), "d");
  }
  Names listed = List("C:\\SRC", "*.*");
  ASSERT_EQ(listed.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    FileInfo info;
    ASSERT_EQ(fs->GetFileInfo("C:\\SRC\\" + listed[i], &info), ERR_NONE) << i;
    EXPECT_EQ(info.length, 1) << i;
    ErrorCode expected = i % 2 == 0 ? ERR_NONE : ERR_FILE_NOT_FOUND;
    // F011 was missing and has been copied since; F012 and F014 existed and have been deleted and
    // renamed. F016 existed all along, so only its length, 6 for "longer" instead of 1, shows that
    // the answer is current.
    if (i == 11 || i == 16) expected = ERR_NONE;
    if (i == 12 || i == 14) expected = ERR_FILE_NOT_FOUND;
    EXPECT_EQ(fs->GetFileInfo("D:\\DST\\" + listed[i], &info), expected) << i;
    if (i == 16) {
      EXPECT_EQ(info.length, 6);
    }
    if (i == 10) {
      // Changes ahead of the walk, made through this file system.
      ASSERT_EQ(fs->CopyFile("C:\\SRC\\F011", "D:\\DST\\F011", CopyDurability::kNormal), ERR_NONE);
      ASSERT_EQ(fs->DeleteFile("D:\\DST\\F012"), ERR_NONE);
      ASSERT_EQ(fs->RenameFile("D:\\DST\\F014", "D:\\DST\\X014"), ERR_NONE);
      std::unique_ptr<TextFile> file;
      ASSERT_EQ(fs->OpenTextFile("D:\\DST\\F016", TextMode::kCreate, &file), ERR_NONE);
      ASSERT_EQ(file->Write("longer"), ERR_NONE);
      ASSERT_EQ(file->Close(), ERR_NONE);
    }
  }
}

// Counts the entries of /proc/self/fd. The descriptor that reads the directory is counted too, but
// it is in both the earlier and the later figure, so comparing two results is still valid.
int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

TEST_F(PosixFileSystemTest, AWalkOfNewFilesCopiesEachWholeAndKeepsNothingOpen) {
  // Enough new files in one directory that their files are made ahead; a few with
  // other modes among them.
  tree.MakeDir("d/dst");
  // File i holds i + 1 copies of one letter and has the time 1000000000 + i: F000 is "a", F027 is
  // 28 times "b". Copies that were exchanged, cut short or given another file's time are therefore
  // noticed at the end.
  Names expected;
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    tree.Write("c/src/" + std::string(name), std::string(i + 1, static_cast<char>('a' + i % 26)),
               1000000000 + i);
    mode_t mode = i == 70 ? 0600 : i == 71 ? 0750 : 0644;
    ASSERT_EQ(chmod(tree.Path("c/src/" + std::string(name)).c_str(), mode), 0);
    expected.push_back(name);
  }
  const int before = OpenDescriptors();
  Names listed = List("C:\\SRC", "*.*");
  ASSERT_EQ(listed, expected);
  // As the walk does: the directory's copies may be made ahead, and each is asked for
  // with the source as it was seen.
  CopyPlan plan;
  plan.names = listed;
  fs->PlanCopies(std::move(plan));
  const std::string changed = "c/src/" + expected[30];
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string& name = listed[i];
    FileInfo info, missing;
    ASSERT_EQ(fs->GetFileInfo("C:\\SRC\\" + name, &info), ERR_NONE);
    ASSERT_EQ(fs->GetFileInfo("D:\\DST\\" + name, &missing), ERR_FILE_NOT_FOUND);
    CopyOptions options;
    // The option holds a pointer, so info has to stay alive and unchanged until CopyFile returns.
    options.expected = &info;
    ErrorCode error = fs->CopyFile("C:\\SRC\\" + name, "D:\\DST\\" + name, options);
    // Whether a helper had already copied this file when it was changed depends on timing, so both
    // outcomes are accepted. Either the call reports the change and leaves no file under the name,
    // or it copies the new content. An old copy under the name would be wrong in both.
    if (i == 30) {
      // Changed after its copy was likely made ahead: that copy is never named.
      if (error == ERR_SOURCE_CHANGED) {
        EXPECT_FALSE(tree.Exists("d/dst/" + name));
        ASSERT_EQ(fs->CopyFile("C:\\SRC\\" + name, "D:\\DST\\" + name, {}), ERR_NONE);
      } else {
        EXPECT_EQ(error, ERR_NONE);
      }
      EXPECT_EQ(tree.Read("d/dst/" + name), tree.Read(changed));
      continue;
    }
    ASSERT_EQ(error, ERR_NONE) << name;
    if (i == 0) {
      // Gives the copies ahead time to get as far as file 30. The file is then extended from 31 to
      // 40 bytes and given its old time again, so the modification time alone would not reveal the
      // change.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      tree.Write(changed, tree.Read(changed) + " and more", 1000000000 + 30);
    }
  }
  fs->DropPlannedCopies();
  // What the file system keeps open is closed only when it is destroyed, so it has to go before
  // the count. The count may be lower than before, because the file system already existed when
  // the first one was taken.
  fs.reset();
  EXPECT_LE(OpenDescriptors(), before);
  Names copied;
  for (const std::string& name : tree.List("d/dst")) copied.push_back(name);
  EXPECT_EQ(copied, expected);
  for (int i = 0; i < 150; ++i) {
    const std::string name = "d/dst/" + expected[i];
    EXPECT_EQ(tree.Read(name), tree.Read("c/src/" + expected[i])) << name;
    EXPECT_EQ(tree.MTime(name), 1000000000 + i) << name;
    struct stat status;
    ASSERT_EQ(stat(tree.Path(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, i == 70 ? 0600u : i == 71 ? 0750u : 0644u) << name;
  }
}

// The destination is created through the file system, which therefore knows it to be empty, and
// copies are planned before anyone looks there. Files that another program adds afterwards have to
// be seen by the lookups and must survive, even if a copy for the same name had already been
// prepared.
TEST_F(PosixFileSystemTest, AWalkIntoADirectoryItMadeKeepsWhatAnotherProgramPutThereMeanwhile) {
  Names names;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    tree.Write("c/src/" + std::string(name), "ours " + std::to_string(i), 1000000000);
    names.push_back(name);
  }
  const int before = OpenDescriptors();
  ASSERT_EQ(fs->CreateDirectory("D:\\NEW"), ERR_NONE);
  CopyPlan plan;
  plan.names = names;
  fs->PlanCopies(std::move(plan));
  // Newer than the source, and another a directory: the walk keeps both, whatever was
  // copied ahead for them.
  tree.Write("d/NEW/F050", "theirs", 1100000000);
  tree.MakeDir("d/NEW/F070");
  for (const std::string& name : names) {
    FileInfo info, there;
    ASSERT_EQ(fs->GetFileInfo("C:\\SRC\\" + name, &info), ERR_NONE);
    const ErrorCode found = fs->GetFileInfo("D:\\NEW\\" + name, &there);
    // A file and a directory of another program stand at these names. They must be reported as
    // present, and the walk then leaves them alone.
    if (name == "F050" || name == "F070") {
      EXPECT_EQ(found, ERR_NONE) << name;
      continue;
    }
    ASSERT_EQ(found, ERR_FILE_NOT_FOUND) << name;
    CopyOptions options;
    options.expected = &info;
    ASSERT_EQ(fs->CopyFile("C:\\SRC\\" + name, "D:\\NEW\\" + name, options), ERR_NONE) << name;
  }
  fs->DropPlannedCopies();
  fs.reset();
  EXPECT_LE(OpenDescriptors(), before);
  // 98 copies, the other program's file and its directory make 100 entries. One more would be a
  // temporary file left behind.
  EXPECT_EQ(tree.List("d/NEW").size(), names.size());
  EXPECT_EQ(tree.Read("d/NEW/F050"), "theirs");
  EXPECT_EQ(tree.Read("d/NEW/F099"), "ours 99");
}

TEST_F(PosixFileSystemTest, ACopyTheDiskCorruptsIsNeverNamedWhetherMadeAheadOrByTheWalk) {
  // The disk changes every copy of F05 before it is read back, on whatever thread.
  const CorruptingDisk disk({"F05"});
  const std::thread::id walk = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable seen;
  bool corruptedAhead = false;
  const ReadBackObserver corrupt = disk.Observer();
  // The file system and its helpers go before what they are told about.
  struct GoesFirst {
    // Declared after the disk, the mutex and the condition variable, and so destroyed before them
    // on every way out of the test, a failed ASSERT included. Resetting fs there ends the use of
    // the callback before the locals it refers to disappear.
    std::unique_ptr<FileSystem>& fs;
    ~GoesFirst() { fs.reset(); }
  } goesFirst{fs};
  fs = MakePosixFileSystem(table, {}, testing::SettledClock, DiskProbes::kMayWrite,
                           [&](int source, int copy) {
                             corrupt(source, copy);
                             // Only a corrupted copy that was read back on another thread counts.
                             // On the walk's own thread the same event says nothing about copies
                             // made ahead.
                             if (std::this_thread::get_id() == walk || !disk.Corrupts(source)) {
                               return;
                             }
                             std::lock_guard<std::mutex> lock(mutex);
                             // Set under the mutex and kept as a flag, because the helper may get
                             // here before the walk starts to wait; a notification alone would
                             // then be lost.
                             corruptedAhead = true;
                             seen.notify_all();
                           });
  Names names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("F0" + std::to_string(i));
    tree.Write("c/src/" + names.back(), "copy " + names.back(), 1'000'000'000 + i);
  }
  tree.Write("d/dst/F05", "old copy", 900'000'000);
  ASSERT_EQ(List("C:\\SRC", "*.*"), names);
  CopyPlan plan;
  plan.names = names;
  plan.verify = true;
  fs->PlanCopies(std::move(plan));
  for (const std::string& name : names) {
    FileInfo info;
    ASSERT_EQ(fs->GetFileInfo("C:\\SRC\\" + name, &info), ERR_NONE);
    CopyOptions options;
    options.expected = &info;
    options.verify = true;
    const ErrorCode error = fs->CopyFile("C:\\SRC\\" + name, "D:\\DST\\" + name, options);
    if (name == "F00") {
      // The first copy starts the copies ahead, which read theirs back too.
      std::unique_lock<std::mutex> lock(mutex);
      // Stops the walk after F00 until a helper has read back its copy of F05. When the walk
      // reaches F05, both ways of making the copy have thus been tried. If no helper gets that far
      // within a minute, the test fails.
      ASSERT_TRUE(seen.wait_for(lock, std::chrono::seconds(60), [&] { return corruptedAhead; }));
    }
    if (name == "F05") {
      EXPECT_EQ(error, ERR_COPY_MISMATCH);
      // The damaged copy was noticed before it took the name, so the older file is still there in
      // full.
      EXPECT_EQ(tree.Read("d/dst/F05"), "old copy");
    } else {
      EXPECT_EQ(error, ERR_NONE) << name;
      EXPECT_EQ(tree.Read("d/dst/" + name), "copy " + name);
    }
  }
  fs->DropPlannedCopies();
  // Exactly the ten names remain, so the rejected copies left no temporary file either.
  EXPECT_EQ(tree.List("d/dst"), names);
}

TEST_F(PosixFileSystemTest, AttributesAndTimes) {
  tree.Write("c/plain.txt", "12345");
  tree.SetTime("c/plain.txt", 1234567890, 123456789);
  tree.Write("c/.profile", "");
  tree.Write("c/locked.txt", "");
  ASSERT_EQ(chmod(tree.Path("c/locked.txt").c_str(), 0444), 0);
  tree.MakeDir("c/dir");
  Link(tree.Path("c/dir"), "c/dirlink");
  Fifo("c/fifo");
  // A leading dot does not make a file hidden, and a file with mode 0444 counts as read-only. A
  // link is reported as a system file even when it points to a directory, which shows that it is
  // not followed.
  struct Case {
    const char* path;
    unsigned attributes;
  } cases[] = {
      {"C:\\PLAIN.TXT", ATTR_NORMAL},    {"C:\\.PROFILE", ATTR_NORMAL},
      {"C:\\locked.txt", ATTR_READONLY}, {"C:\\Dir", ATTR_DIRECTORY},
      {"C:\\DIRLINK", ATTR_SYSTEM},      {"C:\\fifo", ATTR_SYSTEM},
      {"C:\\", ATTR_DIRECTORY},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a call which leaves the value alone cannot pass with the
    // result of the case before.
    unsigned attributes = 99;
    ASSERT_EQ(fs->GetAttributes(c.path, &attributes), ERR_NONE) << c.path;
    EXPECT_EQ(attributes, c.attributes) << c.path;
  }
  FileInfo info;
  ASSERT_EQ(fs->GetFileInfo("c:\\plain.txt", &info), ERR_NONE);
  EXPECT_EQ(info.length, 5);
  EXPECT_EQ(info.modified.seconds, 1234567890);
  EXPECT_EQ(info.modified.nanoseconds, 123456789);
}

TEST_F(PosixFileSystemTest, FailuresArriveWithTheirNumbers) {
  tree.Write("c/file.txt", "x");
  tree.MakeDir("c/dir");
  unsigned attributes = 0;
  std::string canonical;
  // The number tells how far the lookup got: a missing last name, a missing or non-directory
  // parent, a drive whose directory is absent (M:), a letter that is not mapped at all (Q:), or
  // text that is no valid path. Callers can tell these apart, so they must not be merged.
  struct Case {
    const char* path;
    ErrorCode expected;
  } cases[] = {
      {"C:\\missing.txt", ERR_FILE_NOT_FOUND},
      {"C:\\nodir\\file.txt", ERR_PATH_NOT_FOUND},
      {"C:\\file.txt\\x", ERR_PATH_NOT_FOUND},
      {"M:\\x", ERR_DISK_NOT_READY},
      {"M:", ERR_DISK_NOT_READY},
      {"Q:\\x", ERR_DEVICE_UNAVAILABLE},
      {"relative\\x", ERR_BAD_FILE_NAME},
      {"1:\\x", ERR_BAD_FILE_NAME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs->GetAttributes(c.path, &attributes), c.expected) << c.path;
  }
  // A single name of 300 bytes exceeds the 255 that Linux file systems commonly allow, and is
  // refused as a bad name, not reported as missing.
  EXPECT_EQ(InfoError("C:\\" + std::string(300, 'n')), ERR_BAD_FILE_NAME);
  EXPECT_EQ(fs->ResolveDirectory("C:\\file.txt", &canonical), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(fs->ResolveDirectory("C:\\nodir", &canonical), ERR_PATH_NOT_FOUND);
  Names names;
  EXPECT_EQ(fs->List("C:\\nodir", "*.*", ListKind::kFiles, &names), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(fs->List("M:\\", "*.*", ListKind::kFiles, &names), ERR_DISK_NOT_READY);
  Names directories{"stale"};
  names = {"stale"};
  EXPECT_EQ(fs->ListEntries("C:\\nodir", "*.*", &names, &directories), ERR_PATH_NOT_FOUND);
  // Both lists are emptied even though the call failed, so a caller cannot take old entries for a
  // result.
  EXPECT_EQ(names, Names{});
  EXPECT_EQ(directories, Names{});

  EXPECT_EQ(fs->CreateDirectory("C:\\DIR"), ERR_FILE_ALREADY_EXISTS);
  EXPECT_EQ(fs->CreateDirectory("C:\\nodir\\new"), ERR_PATH_NOT_FOUND);
  tree.Write("c/dir/inside", "");
  EXPECT_EQ(fs->RemoveDirectory("C:\\dir"), ERR_PATH_FILE_ACCESS);
  tree.Write("c/dir2/.only-hidden", "");
  // A directory that holds nothing but a dot file is still not empty, and removing it must fail in
  // the same way.
  EXPECT_EQ(fs->RemoveDirectory("C:\\dir2"), ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(fs->RemoveDirectory("C:\\file.txt"), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(fs->DeleteFile("C:\\dir"), ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(fs->DeleteFile("C:\\missing.txt"), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->RenameFile("C:\\missing.txt", "C:\\other.txt"), ERR_FILE_NOT_FOUND);

  // Root is not held back by permission bits, so these refusals can be seen only when the tests
  // run as another user.
  if (geteuid() != 0) {
    tree.Write("c/ro/file.txt", "x");
    // Deleting, copying in and creating all change the directory, not the file, so taking write
    // permission from the directory is enough to make each of them fail.
    ASSERT_EQ(chmod(tree.Path("c/ro").c_str(), 0555), 0);
    EXPECT_EQ(fs->DeleteFile("C:\\ro\\file.txt"), ERR_PERMISSION_DENIED);
    EXPECT_EQ(fs->CopyFile("C:\\file.txt", "C:\\ro\\copy.txt", CopyDurability::kNormal),
              ERR_PERMISSION_DENIED);
    EXPECT_EQ(fs->CreateDirectory("C:\\ro\\sub"), ERR_PERMISSION_DENIED);
  }
}

TEST_F(PosixFileSystemTest, DeleteCreateRemoveAndRename) {
  tree.Write("c/a.txt", "a");
  tree.Write("c/b.txt", "b");
  EXPECT_EQ(fs->RenameFile("C:\\A.TXT", "C:\\B.TXT"), ERR_FILE_ALREADY_EXISTS);
  EXPECT_EQ(tree.Read("c/b.txt"), "b");
  // The new name matches a file already there, but that is the file being renamed, so it is no
  // conflict. The failed rename onto B.TXT above shows the other case.
  EXPECT_EQ(fs->RenameFile("C:\\a.txt", "C:\\A.TXT"), ERR_NONE);  // a change of case
  EXPECT_EQ(fs->RenameFile("C:\\A.TXT", "C:\\sub\\x.txt"), ERR_PATH_NOT_FOUND);
  ASSERT_EQ(fs->CreateDirectory("C:\\Sub"), ERR_NONE);
  EXPECT_EQ(fs->RenameFile("C:\\a.txt", "c:\\SUB\\Moved.txt"), ERR_NONE);
  EXPECT_EQ(tree.Read("c/Sub/Moved.txt"), "a");
  EXPECT_EQ(fs->DeleteFile("C:\\sub\\moved.TXT"), ERR_NONE);
  EXPECT_EQ(InfoError("C:\\Sub\\Moved.txt"), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->RemoveDirectory("C:\\SUB"), ERR_NONE);
  // Two lookups of the same path give different errors: while Sub existed only the file was
  // missing, and now its directory is missing too.
  EXPECT_EQ(InfoError("C:\\Sub\\Moved.txt"), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(tree.List("c"), (Names{"b.txt"}));
}

TEST_F(PosixFileSystemTest, ResolveDirectoryGivesTheCanonicalForm) {
  tree.MakeDir("d/Reports/Q1");
  tree.MakeDir("outside/Dir");
  // A host path that lies inside a drive's directory is turned back into the drive form. One
  // outside all drives stays a host path, but still gets the spelling found on disk: dir becomes
  // Dir.
  struct Case {
    std::string path;
    std::string canonical;
  } cases[] = {
      {"D:", "D:\\"},
      {"d:\\", "D:\\"},
      {"d:\\reports\\", "D:\\Reports"},
      {"D:\\REPORTS\\q1", "D:\\Reports\\Q1"},
      {tree.Path("d/reports"), "D:\\Reports"},
      {tree.Path("outside/dir"), tree.Path("outside/Dir")},
  };
  for (const Case& c : cases) {
    std::string canonical;
    ASSERT_EQ(fs->ResolveDirectory(c.path, &canonical), ERR_NONE) << c.path;
    EXPECT_EQ(canonical, c.canonical) << c.path;
  }
}

TEST_F(PosixFileSystemTest, CopyCarriesContentTimeAndMode) {
  // 3 MiB of one letter with a single different byte at 12345. A copy of the right length that
  // lost or moved a block there would otherwise look the same as the source.
  std::string content(3 << 20, 'z');
  content[12345] = 'q';
  tree.Write("c/big.bin", content);
  tree.SetTime("c/big.bin", 1600000000, 987654321);
  ASSERT_EQ(chmod(tree.Path("c/big.bin").c_str(), 0640), 0);
  tree.Write("d/big.bin", "old");
  // Both kinds of copy must give the same result. In the first round the file replaced is the
  // 3-byte old one, in the second it is the copy just made.
  for (CopyDurability durability : {CopyDurability::kNormal, CopyDurability::kFlushed}) {
    ASSERT_EQ(fs->CopyFile("C:\\BIG.BIN", "D:\\big.bin", durability), ERR_NONE);
    EXPECT_EQ(tree.Read("d/big.bin"), content);
    FileInfo info;
    ASSERT_EQ(fs->GetFileInfo("D:\\big.bin", &info), ERR_NONE);
    EXPECT_EQ(info.modified, (FileTime{1600000000, 987654321}));
    struct stat status;
    ASSERT_EQ(stat(tree.Path("d/big.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(tree.List("d"), (Names{"big.bin"}));  // no temporary file left
  }
  tree.Write("c/empty", "");
  ASSERT_EQ(fs->CopyFile("C:\\empty", "D:\\empty", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.Read("d/empty"), "");
}

TEST_F(PosixFileSystemTest, CopyNeverWritesThroughLinks) {
  tree.Write("c/src.txt", "new");
  tree.Write("victim.txt", "precious");
  // Destination name is a link: neither it nor its target is touched.
  Link(tree.Path("victim.txt"), "d/dest.txt");
  // The copy is refused outright: writing through the link would destroy the victim's content, and
  // renaming over it would remove the link.
  ASSERT_EQ(fs->CopyFile("C:\\src.txt", "D:\\dest.txt", CopyDurability::kNormal), ERR_NOT_A_FILE);
  EXPECT_EQ(tree.Read("victim.txt"), "precious");
  EXPECT_EQ(tree.Read("d/dest.txt"), "precious");
  // A temporary name planted as a link is neither followed nor removed (both links are
  // listed by their targets).
  Link(tree.Path("victim.txt"), "d/" + IncompleteCopyName("other.txt"));
  // The planted link occupies the name that the copy would use while it is being written. The copy
  // still succeeds, under another temporary name, and the link remains.
  ASSERT_EQ(fs->CopyFile("C:\\src.txt", "D:\\other.txt", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.Read("victim.txt"), "precious");
  EXPECT_EQ(tree.Read("d/other.txt"), "new");
  EXPECT_EQ(tree.List("d"), (Names{"../victim.txt", "../victim.txt", "other.txt"}));
  // A link is copied as a link, never read through; special files are not copied from.
  Link(tree.Path("victim.txt"), "c/link.txt");
  Fifo("c/fifo");
  // The link's text is reproduced as it is. The pipe below has no such text and no fixed content,
  // so copying it is an error.
  EXPECT_EQ(fs->CopyFile("C:\\link.txt", "D:\\x", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.LinkText("d/x"), tree.Path("victim.txt"));
  EXPECT_EQ(tree.Read("victim.txt"), "precious");
  EXPECT_EQ(fs->CopyFile("C:\\fifo", "D:\\y", CopyDurability::kNormal), ERR_PATH_FILE_ACCESS);
}

TEST_F(PosixFileSystemTest, CopyFailuresLeaveNothingBehind) {
  tree.Write("c/src.txt", "data");
  tree.MakeDir("d/adir");
  EXPECT_EQ(fs->CopyFile("C:\\none.txt", "D:\\x", CopyDurability::kNormal), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->CopyFile("C:\\src.txt", "D:\\nodir\\x", CopyDurability::kNormal),
            ERR_PATH_NOT_FOUND);
  // ADIR matches the existing directory adir, which a file must not replace.
  EXPECT_EQ(fs->CopyFile("C:\\src.txt", "D:\\ADIR", CopyDurability::kNormal), ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(fs->CopyFile("C:\\", "D:\\x", CopyDurability::kNormal), ERR_PATH_FILE_ACCESS);
  // None of the four failures left a temporary or partial file; only the directory made by the
  // test is there.
  EXPECT_EQ(tree.List("d"), (Names{"adir"}));
}

TEST_F(PosixFileSystemTest, IncompleteCopiesAreFoundAndRemoved) {
  tree.Write("d/keep.txt", "old");
  // What a copy killed half-way leaves: only the hidden temporary file.
  tree.Write("d/" + IncompleteCopyName("keep.txt"), "ha");
  EXPECT_EQ(List("D:\\", "*.*"), (Names{"keep.txt"}));
  EXPECT_EQ(fs->DeleteIncompleteCopy("D:\\KEEP.TXT"), ERR_NONE);
  EXPECT_EQ(tree.List("d"), (Names{"keep.txt"}));
  EXPECT_EQ(tree.Read("d/keep.txt"), "old");
  EXPECT_EQ(fs->DeleteIncompleteCopy("D:\\keep.txt"), ERR_NONE);  // none left
  // Nothing can be left over in a directory that does not exist, so this is a success. With the
  // whole disk absent nothing can be known about leftovers, and the call below has to report that.
  EXPECT_EQ(fs->DeleteIncompleteCopy("D:\\nodir\\x"), ERR_NONE);
  EXPECT_EQ(fs->DeleteIncompleteCopy("M:\\x"), ERR_DISK_NOT_READY);

  // A file under this run's temporary name that the run did not make is neither used,
  // replaced nor removed: the copy takes another name.
  tree.Write("c/keep.txt", "new");
  // The name is settled for a given file name within one run, so the test can occupy it
  // beforehand.
  const std::string planted = IncompleteCopyName("keep.txt");
  tree.Write("d/" + planted, "not ours");
  ASSERT_EQ(fs->CopyFile("C:\\keep.txt", "D:\\keep.txt", CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.List("d"), (Names{planted, "keep.txt"}));
  EXPECT_EQ(tree.Read("d/keep.txt"), "new");
  EXPECT_EQ(tree.Read("d/" + planted), "not ours");

  // A name too long for the prefix still gets one fixed temporary name.
  std::string longName(250, 'L');
  // A temporary name adds ".mivex-partial~" and more to the file name, and 250 bytes plus those 15
  // already exceed 255. The long name has to be shortened, yet two long names that differ only at
  // the end must still get different temporary names.
  EXPECT_LE(IncompleteCopyName(longName).size(), 255u);
  EXPECT_EQ(IncompleteCopyName(longName), IncompleteCopyName(longName));
  EXPECT_NE(IncompleteCopyName(longName), IncompleteCopyName(longName + "x"));
  tree.Write("c/" + longName, "long");
  ASSERT_EQ(fs->CopyFile("C:\\" + longName, "D:\\" + longName, CopyDurability::kNormal), ERR_NONE);
  EXPECT_EQ(tree.Read("d/" + longName), "long");
}

TEST_F(PosixFileSystemTest, VolumeLabels) {
  std::string label;
  EXPECT_EQ(fs->GetVolumeLabel("D:\\", &label), ERR_NONE);
  EXPECT_EQ(label, "BACKUPDI.SK1");
  EXPECT_EQ(fs->GetVolumeLabel("d:", &label), ERR_NONE);
  EXPECT_EQ(label, "BACKUPDI.SK1");
  // The mapping gives C: no label, so the text depends on the machine that runs the test and only
  // the success is checked.
  EXPECT_EQ(fs->GetVolumeLabel("C:\\", &label), ERR_NONE);  // whatever the host's disk says
  EXPECT_EQ(fs->GetVolumeLabel("M:\\", &label), ERR_DISK_NOT_READY);
  EXPECT_EQ(fs->GetVolumeLabel("Q:", &label), ERR_DEVICE_UNAVAILABLE);
  // Only a letter with a colon, with or without one backslash after it, names a drive here. Longer
  // paths are not cut down to their drive.
  for (const char* malformed : {"", "D", "DD", "1:", "D:\\X", "D:x"}) {
    EXPECT_EQ(fs->GetVolumeLabel(malformed, &label), ERR_BAD_FILE_NAME_OR_NUMBER) << malformed;
  }
  std::vector<DriveInfo> drives = fs->Drives();
  // The drives come in the order C, D, M. M: is listed although its directory is missing, with an
  // empty label.
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].label, "BACKUPDI.SK1");
  EXPECT_EQ(drives[2].letter, 'M');
  EXPECT_EQ(drives[2].label, "");
}

TEST_F(PosixFileSystemTest, TextFiles) {
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(fs->OpenTextFile("C:\\LOG.TXT", TextMode::kAppend, &file), ERR_NONE);  // created
  ASSERT_EQ(file->Write("one\r\n"), ERR_NONE);
  ASSERT_EQ(file->Close(), ERR_NONE);
  ASSERT_EQ(fs->OpenTextFile("c:\\log.txt", TextMode::kAppend, &file), ERR_NONE);
  ASSERT_EQ(file->Write("two\r\n"), ERR_NONE);
  ASSERT_EQ(file->Close(), ERR_NONE);
  EXPECT_EQ(tree.Read("c/LOG.TXT"), "one\r\ntwo\r\n");

  ASSERT_EQ(fs->OpenTextFile("C:\\log.txt", TextMode::kRead, &file), ERR_NONE);
  std::string part;
  // Reads are limited by bytes and continue where the last one stopped, even between the two
  // characters of a line end. The end of the file is not an error: it gives ERR_NONE and an empty
  // text.
  ASSERT_EQ(file->Read(4, &part), ERR_NONE);
  EXPECT_EQ(part, "one\r");
  ASSERT_EQ(file->Read(100, &part), ERR_NONE);
  EXPECT_EQ(part, "\ntwo\r\n");
  ASSERT_EQ(file->Read(100, &part), ERR_NONE);
  EXPECT_EQ(part, "");
  ASSERT_EQ(file->Close(), ERR_NONE);

  ASSERT_EQ(fs->OpenTextFile("C:\\LOG.txt", TextMode::kCreate, &file), ERR_NONE);
  ASSERT_EQ(file->Write("fresh"), ERR_NONE);
  file.reset();  // closed by its destructor
  EXPECT_EQ(tree.Read("c/LOG.TXT"), "fresh");

  tree.MakeDir("c/dir");
  Fifo("c/fifo");
  EXPECT_EQ(fs->OpenTextFile("C:\\none", TextMode::kRead, &file), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(fs->OpenTextFile("C:\\nodir\\x", TextMode::kCreate, &file), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(fs->OpenTextFile("C:\\dir", TextMode::kCreate, &file), ERR_PATH_FILE_ACCESS);
  // Opening a pipe for reading normally waits until somebody writes to it, so it has to be refused
  // without such a wait.
  EXPECT_EQ(fs->OpenTextFile("C:\\fifo", TextMode::kRead, &file), ERR_PATH_FILE_ACCESS);
  EXPECT_EQ(file, nullptr);
  // A path outside every drive is a host path.
  ASSERT_EQ(fs->OpenTextFile(tree.Path("host.txt"), TextMode::kCreate, &file), ERR_NONE);
  ASSERT_EQ(file->Write("h"), ERR_NONE);
  ASSERT_EQ(file->Close(), ERR_NONE);
  EXPECT_EQ(tree.Read("host.txt"), "h");
}

// Small real file systems: a tmpfs that fills up (on drive D:), mounted in a private mount
// namespace, which disappears with the test process.
class MountedDiskTest : public PosixFileSystemTest {
 protected:
  // Runs after the fixture's constructor, so the directory d already exists and can serve as the
  // mount point. Without root or a private namespace the tests fail visibly instead of being
  // skipped.
  void SetUp() override {
    if (geteuid() != 0) FAIL() << "mounting a small tmpfs needs root";
    // A new namespace alone may not be enough, since mounts can still spread to the namespace it
    // was copied from. Making everything under "/" private keeps the small disk invisible to the
    // rest of the machine.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      FAIL() << "no private mount namespace here: " << strerror(errno);
    }
    if (mount("tmpfs", tree.Path("d").c_str(), "tmpfs", 0, "size=256k") != 0) {
      FAIL() << "cannot mount a tmpfs: " << strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    // The file system object is still alive at this point and may have directories open on the
    // disk, which would make a plain unmount fail as busy. Detaching removes the mount at once and
    // finishes when the last user is gone. TearDown also runs after a failed SetUp, hence the
    // flag.
    if (mounted_) umount2(tree.Path("d").c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(MountedDiskTest, DiskFullKeepsTheOldCopyAndLeavesNoTemporaryFile) {
  // 1 MiB cannot fit on a disk of 256 KiB, so the copy is certain to run out of space part of the
  // way through.
  tree.Write("c/big.bin", std::string(1 << 20, 'b'));
  tree.Write("d/big.bin", "old copy");
  EXPECT_EQ(fs->CopyFile("C:\\big.bin", "D:\\big.bin", CopyDurability::kNormal), ERR_DISK_FULL);
  EXPECT_EQ(tree.Read("d/big.bin"), "old copy");
  EXPECT_EQ(tree.List("d"), (Names{"big.bin"}));

  std::unique_ptr<TextFile> file;
  ASSERT_EQ(fs->OpenTextFile("D:\\log.txt", TextMode::kAppend, &file), ERR_NONE);
  EXPECT_EQ(file->Write(std::string(1 << 20, 'l')), ERR_DISK_FULL);
  (void)file->Close();

  // Across file systems the kernel may not copy: the bytes still arrive whole.
  std::string mixed;
  // The bytes repeat only every 256 positions, since 7 and 256 have no common factor, so lost or
  // shifted pieces are likely to show.
  for (int i = 0; i < 100000; ++i) mixed += static_cast<char>(i * 7);
  tree.Write("c/mixed.bin", mixed);
  // The failed write has filled the disk, so the space must be freed before 100000 bytes can fit.
  ASSERT_EQ(fs->DeleteFile("D:\\log.txt"), ERR_NONE);
  ASSERT_EQ(fs->DeleteFile("D:\\big.bin"), ERR_NONE);
  ASSERT_EQ(fs->CopyFile("C:\\mixed.bin", "D:\\mixed.bin", CopyDurability::kFlushed), ERR_NONE);
  EXPECT_EQ(tree.Read("d/mixed.bin"), mixed);

  // A rename cannot cross file systems.
  tree.Write("c/small.txt", "s");
  // RenameFile treats the crossing as an error. MoveByRename instead returns ERR_NOT_RENAMED,
  // which tells its caller to copy and delete, and leaves both sides as they were.
  EXPECT_EQ(fs->RenameFile("C:\\small.txt", "D:\\small.txt"), ERR_PATH_FILE_ACCESS);
  // A move across them is copied instead, nothing changed meanwhile.
  EXPECT_EQ(fs->MoveByRename("C:\\small.txt", "D:\\small.txt", {}), ERR_NOT_RENAMED);
  EXPECT_EQ(tree.Read("c/small.txt"), "s");
  EXPECT_FALSE(tree.Exists("d/small.txt"));
}

// A disk with a real label: a small ext4 image mounted through a loop device.
TEST_F(MountedDiskTest, LabelOfAMountedFileSystemInEightDotThreeForm) {
  const std::string image = tree.Path("disk.img");
  const std::string mountPoint = tree.Path("usb");
  tree.MakeDir("usb");
  std::string make = "truncate -s 8M '" + image + "' && mkfs.ext4 -q -L BACKUPDISK1 '" + image +
                     "' 2>/dev/null && mount -o loop '" + image + "' '" + mountPoint +
                     "' 2>/dev/null";
  // The steps are joined with &&, so one check covers making the image, formatting it and mounting
  // it.
  if (std::system(make.c_str()) != 0) FAIL() << "cannot make and mount an ext4 image here";
  // This mapping gives no label, unlike the one for D: in the fixture, so the label has to come
  // from the mounted disk itself. Its 11 characters are split into 8 and 3.
  auto usb = MakePosixFileSystem(DriveTable::FromText(("A=" + mountPoint).c_str()));
  std::string label;
  EXPECT_EQ(usb->GetVolumeLabel("A:\\", &label), ERR_NONE);
  EXPECT_EQ(label, "BACKUPDI.SK1");
  // The usb object is still alive and may hold the disk open, so this mount is detached as well.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace mivex

namespace mivex {
namespace {

class CopyPromiseTest : public PosixFileSystemTest {};

TEST_F(CopyPromiseTest, ASourceSwappedForAPipeIsAnErrorNotAHang) {
  tree.Write("c/a.txt", "a");
  FileInfo info;
  ASSERT_EQ(fs->GetFileInfo("C:\\a.txt", &info), ERR_NONE);  // the lookup the copy reuses
  // The name stays and only what it stands for changes, after the lookup. A copy that trusted the
  // lookup would open the pipe and wait for a writer that never comes.
  std::remove(tree.Path("c/a.txt").c_str());
  Fifo("c/a.txt");
  alarm(10);  // a hang fails the test instead of stopping the suite
  EXPECT_EQ(fs->CopyFile("C:\\a.txt", "D:\\a.txt", CopyDurability::kNormal), ERR_PATH_FILE_ACCESS);
  alarm(0);
  EXPECT_EQ(tree.List("d"), Names{});
}

TEST_F(CopyPromiseTest, ASourceThatChangedSinceItWasSeenIsNotCopiedNorDeleted) {
  tree.Write("c/a.txt", "first", 1000);
  FileInfo seen;
  ASSERT_EQ(fs->GetFileInfo("C:\\a.txt", &seen), ERR_NONE);
  // The time stays at 1000 while the length goes from 5 to 14 bytes, so comparing times alone
  // would miss the change.
  tree.Write("c/a.txt", "second, longer", 1000);
  CopyOptions options;
  options.expected = &seen;
  EXPECT_EQ(fs->CopyFile("C:\\a.txt", "D:\\a.txt", options), ERR_SOURCE_CHANGED);
  EXPECT_EQ(tree.List("d"), Names{});
  // Deleting makes the same comparison as copying. It refuses the content that was never seen, and
  // succeeds below once the caller passes an up-to-date FileInfo.
  EXPECT_EQ(fs->DeleteUnchangedFile("C:\\a.txt", seen), ERR_SOURCE_CHANGED);
  EXPECT_EQ(tree.Read("c/a.txt"), "second, longer");
  FileInfo now;
  ASSERT_EQ(fs->GetFileInfo("C:\\a.txt", &now), ERR_NONE);
  EXPECT_EQ(fs->DeleteUnchangedFile("C:\\a.txt", now), ERR_NONE);
  EXPECT_FALSE(tree.Exists("c/a.txt"));
}

TEST_F(CopyPromiseTest, ANewNameNeverReplacesAndTheCopyRemembersItsSource) {
  tree.Write("c/a.txt", "lower");
  tree.Write("c/A.TXT", "upper");
  ASSERT_EQ(fs->CopyFile("C:\\a.txt", "D:\\a.txt", CopyDurability::kNormal), ERR_NONE);
  FileInfo source, copy;
  ASSERT_EQ(fs->GetFileInfo("C:\\a.txt", &source), ERR_NONE);
  ASSERT_EQ(fs->GetFileInfo("D:\\A.TXT", &copy), ERR_NONE);  // found without regard to case
  // The copy carries the identity of the file it was made from. A caller can thus tell that the
  // file found for A.TXT is really the copy of a.txt, which nameAsAsked being false also hints at.
  EXPECT_EQ(copy.copiedFrom, source.identity);
  EXPECT_FALSE(copy.nameAsAsked);

  CopyOptions newName;
  // In this mode a name that differs only in case is not taken for the target, so A.TXT is made
  // beside a.txt. A name that is taken exactly as written is an error, and the file there stays as
  // it is.
  newName.target = CopyTarget::kNewName;
  ASSERT_EQ(fs->CopyFile("C:\\A.TXT", "D:\\A.TXT", newName), ERR_NONE);
  EXPECT_EQ(tree.Read("d/a.txt"), "lower");
  EXPECT_EQ(tree.Read("d/A.TXT"), "upper");
  EXPECT_EQ(fs->CopyFile("C:\\A.TXT", "D:\\a.txt", newName), ERR_FILE_ALREADY_EXISTS);
  EXPECT_EQ(tree.Read("d/a.txt"), "lower");
  EXPECT_EQ(tree.List("d"), (Names{"A.TXT", "a.txt"}));
}

// Looks at the name itself and not at what a link points to. A missing name gives 0, so comparing
// before and after also covers names that must stay absent.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(CopyPromiseTest, AMoveByRenameTakesTheNameAndRemembersItsSource) {
  tree.Write("c/new.txt", "new");
  tree.Write("c/newer.txt", "newer");
  tree.Write("d/newer.txt", "older copy");
  tree.Write("d/a.txt", "sibling");
  tree.Write("c/A.TXT", "upper");
  const ino_t moved = InodeOf(tree.Path("c/newer.txt"));
  FileInfo seen;
  ASSERT_EQ(fs->GetFileInfo("C:\\newer.txt", &seen), ERR_NONE);
  CopyOptions options;
  options.expected = &seen;
  ASSERT_EQ(fs->MoveByRename("C:\\new.txt", "D:\\new.txt", {}), ERR_NONE);
  ASSERT_EQ(fs->MoveByRename("C:\\newer.txt", "D:\\newer.txt", options), ERR_NONE);
  CopyOptions newName;
  newName.target = CopyTarget::kNewName;
  ASSERT_EQ(fs->MoveByRename("C:\\A.TXT", "D:\\A.TXT", newName), ERR_NONE);
  EXPECT_EQ(fs->FlushNames(), ERR_NONE);
  EXPECT_EQ(tree.List("c"), Names{});
  EXPECT_EQ(tree.List("d"), (Names{"A.TXT", "a.txt", "new.txt", "newer.txt"}));
  // The same inode number before and after shows that the file itself was moved. A copy followed
  // by a delete would have produced a new one.
  EXPECT_EQ(InodeOf(tree.Path("d/newer.txt")), moved);
  EXPECT_EQ(tree.Read("d/a.txt"), "sibling");
  FileInfo there;
  ASSERT_EQ(fs->GetFileInfo("D:\\newer.txt", &there), ERR_NONE);
  EXPECT_EQ(there.copiedFrom, seen.identity);  // a later move of another newer.txt stays
}

TEST_F(CopyPromiseTest, AFileChangedAMomentAgoIsCopiedNotRenamed) {
  auto now = MakePosixFileSystem(table);  // the real clock: what the test writes is fresh
  tree.Write("c/fresh.txt", "may still be written", 1000);  // an old time set, changed now
  // A program may still be writing to a file changed this recently, and after a rename it would go
  // on writing into the destination. The refusal changes nothing, so the caller can copy instead.
  EXPECT_EQ(now->MoveByRename("C:\\fresh.txt", "D:\\fresh.txt", {}), ERR_NOT_RENAMED);
  EXPECT_EQ(tree.Read("c/fresh.txt"), "may still be written");
  EXPECT_FALSE(tree.Exists("d/fresh.txt"));
}

// Each refusal leaves both places as they were.
TEST_F(CopyPromiseTest, AMoveByRenameRefusesWhatACopyAndADeleteWouldRefuse) {
  // Each case changes one thing after the file system has looked at both places, then names the
  // refusal it expects. The arrange functions work on the fixture's tree, which is rebuilt before
  // every case.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    CopyTarget target;
    ErrorCode expected;
  } cases[] = {
      {"source changed since seen", [&] { tree.Write("c/a.txt", "changed"); }, CopyTarget::kReplace,
       ERR_SOURCE_CHANGED},
      {"link at the name", [&] { Link("../outside", "d/a.txt"); }, CopyTarget::kReplace,
       ERR_NOT_A_FILE},
      {"pipe at the name", [&] { Fifo("d/a.txt"); }, CopyTarget::kReplace, ERR_NOT_A_FILE},
      {"directory at the name", [&] { tree.MakeDir("d/a.txt"); }, CopyTarget::kReplace,
       ERR_PATH_FILE_ACCESS},
      {"a new name that is taken", [&] { tree.Write("d/a.txt", "taken"); }, CopyTarget::kNewName,
       ERR_FILE_ALREADY_EXISTS},
      {"the source is a link",
       [&] {
         std::remove(tree.Path("c/a.txt").c_str());
         Link("../outside", "c/a.txt");
       },
       CopyTarget::kReplace, ERR_PATH_FILE_ACCESS},
      // rename(2) between two names of one file does nothing: copied and deleted instead.
      {"the name is the source's own hard link",
       [&] { ASSERT_EQ(link(tree.Path("c/a.txt").c_str(), tree.Path("d/a.txt").c_str()), 0); },
       CopyTarget::kReplace, ERR_NOT_RENAMED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree.Path("c"));
    std::filesystem::remove_all(tree.Path("d"));
    tree.MakeDir("d");
    tree.Write("c/a.txt", "a");
    tree.Write("outside", "outside");
    // A new file system for each case, so that nothing remembered from the directories just
    // removed can affect the next result.
    fs = MakePosixFileSystem(table, {}, testing::SettledClock);
    FileInfo seen;
    ASSERT_EQ(fs->GetFileInfo("C:\\a.txt", &seen), ERR_NONE);
    FileInfo dest;
    (void)fs->GetFileInfo("D:\\a.txt", &dest);  // as the walk looks before it moves
    // The change comes after both lookups, so MoveByRename passes only if it checks again when it
    // acts and does not rely on what was seen.
    c.arrange();
    const ino_t source = InodeOf(tree.Path("c/a.txt"));
    // Taken after the arrangement, because the state to be preserved is the one the move finds.
    // Where the destination is absent, both values are 0.
    const ino_t there = InodeOf(tree.Path("d/a.txt"));
    CopyOptions options;
    options.expected = &seen;
    options.target = c.target;
    EXPECT_EQ(fs->MoveByRename("C:\\a.txt", "D:\\a.txt", options), c.expected);
    EXPECT_EQ(InodeOf(tree.Path("c/a.txt")), source);
    EXPECT_EQ(InodeOf(tree.Path("d/a.txt")), there);
    EXPECT_EQ(tree.Read("outside"), "outside");
  }
}

TEST_F(CopyPromiseTest, ACancelledCopyLeavesTheOlderCopyAlone) {
  tree.Write("c/big.bin", std::string(20 << 20, 'n'));
  tree.Write("d/big.bin", "older");
  int pieces = 0;
  CopyOptions options;
  options.progress = [&](int64_t copied, int64_t length) {
    EXPECT_LT(copied, length);
    // The first call returns true and lets the copy go on; the second returns false and stops it.
    // Exactly two calls therefore show that no further piece was reported after the cancellation.
    return ++pieces < 2;
  };
  EXPECT_EQ(fs->CopyFile("C:\\big.bin", "D:\\big.bin", options), ERR_COPY_CANCELLED);
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(tree.Read("d/big.bin"), "older");
  EXPECT_EQ(tree.List("d"), Names{"big.bin"});
}

// A copy's progress lets input through, and an idle window then lets the directories go:
// the copy under way keeps what it works in and ends whole.
TEST_F(CopyPromiseTest, DirectoriesLetGoDuringACopyStayOpenForIt) {
  tree.Write("c/big.bin", std::string(20 << 20, 'n'));
  tree.Write("d/big.bin", "older");
  int pieces = 0;
  CopyOptions options;
  options.progress = [&](int64_t, int64_t) {
    ++pieces;
    // Called from inside the copy, at the moment when the copy still needs its source and
    // destination directories.
    fs->ReleaseDirectories();
    // What is opened next takes the lowest free numbers: a directory the copy still
    // used would now be another one.
    EXPECT_EQ(List("C:\\", "*").size(), 1u);
    return true;
  };
  EXPECT_EQ(fs->CopyFile("C:\\big.bin", "D:\\big.bin", options), ERR_NONE);
  EXPECT_GE(pieces, 2);
  EXPECT_EQ(tree.Read("d/big.bin"), std::string(20 << 20, 'n'));
  EXPECT_EQ(tree.List("d"), Names{"big.bin"});
  // Once the copy is over, they go.
  fs->ReleaseDirectories();
  // With no copy under way any more, the same call must leave nothing open inside the tree.
  EXPECT_EQ(tree.OpenInside(), Names{});
}

TEST_F(CopyPromiseTest, OnlyADeadRunsTemporaryFilesAreRemoved) {
  // This machine's part of a temporary name: process.machine.random.
  const std::string own = IncompleteCopyName("x");
  // Takes the 8 characters after the first dot that follows the tilde. In
  // ".mivex-partial~7ffffffe.MMMMMMMM.0000abcd~a.txt" the tilde is at 14 and the dot at 23, so the
  // machine part begins at 24.
  const std::string here = own.substr(own.find('.', own.find('~')) + 1, 8);
  const std::string elsewhere = here == "00000000" ? "11111111" : "00000000";
  // No process has number 0x7ffffffe.
  const std::string goneHere = ".mivex-partial~7ffffffe." + here + ".0000abcd~a.txt";
  const std::string goneThere = ".mivex-partial~7ffffffe." + elsewhere + ".0000abcd~a.txt";
  const std::string older = ".mivex-partial~7ffffffe.0000abcd~a.txt";  // a name without a machine
  const std::string live = ".mivex-partial~live." + here + ".1~a.txt";
  for (const std::string& name : {goneHere, goneThere, older, live}) tree.Write("d/" + name, name);
  int lock = open(tree.Path("d/" + live).c_str(), O_RDONLY);
  ASSERT_GE(lock, 0);
  // This lock is what marks the file as in use. A lock taken with flock belongs to the opened file
  // and not to the process, so it holds even against a check made by this same process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int directory = open(tree.Path("d").c_str(), O_PATH | O_DIRECTORY);
  constexpr int64_t kHours = 60 * 60;
  // The steps run one after another in one directory, so each sees what the earlier ones left.
  // Time is passed in as a number, which avoids waiting for hours.
  struct Step {
    int64_t later;  // seconds from now
    Names left;
  } steps[] = {
      // Made here by a process that has ended: dead at once.
      {0, Names{goneThere, older, live}},
      // Another machine's run, or one of an older name, may live: minutes are not enough.
      {60, Names{goneThere, older, live}},
      {2 * kHours, Names{goneThere, older, live}},
      // Untouched for half a day: dead, unless a run of this machine holds it locked.
      {13 * kHours, Names{live}},
  };
  for (const Step& step : steps) {
    RemoveDeadCopies(directory, time(nullptr) + step.later);
    Names left = tree.List("d");
    // The machine part differs from one computer to another, and with it the order of the names,
    // so both lists are sorted before they are compared.
    std::sort(left.begin(), left.end());
    Names expected = step.left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << step.later << " s later";
  }
  close(directory);
  close(lock);
}

// A link cannot be locked: one of ours is dead once its maker is gone, or after an hour.
TEST_F(CopyPromiseTest, ADeadRunsTemporaryLinksGoToo) {
  tree.MakeDir("d");
  const std::string own = IncompleteCopyName("x");
  const std::string here = own.substr(own.find('.', own.find('~')) + 1, 8);
  // Made here by a process that has ended (no process has number 0x7ffffffe).
  tree.Link("a", "d/.mivex-partial~7ffffffe." + here + ".0000abcd~a");
  tree.Link("b", "d/.mivex-partial~other.1~b");  // another machine's, perhaps live
  int directory = open(tree.Path("d").c_str(), O_PATH | O_DIRECTORY);
  RemoveDeadCopies(directory, time(nullptr));
  EXPECT_EQ(tree.List("d"), Names{".mivex-partial~other.1~b"});
  RemoveDeadCopies(directory, time(nullptr) + 60);
  EXPECT_EQ(tree.List("d"), Names{".mivex-partial~other.1~b"});
  // After two hours the link goes, while a file of another machine was still kept at that age in
  // the test above: a file gets half a day.
  RemoveDeadCopies(directory, time(nullptr) + 2 * 3600);
  EXPECT_EQ(tree.List("d"), Names{});
  close(directory);
}

// Within BeginHardLinks and EndHardLinks, a second name of a copied file becomes a
// second name of its copy, in another directory too; never a copy that is no longer
// the file's own.
TEST_F(CopyPromiseTest, SecondNamesOfAFileAreLinkedToItsCopyOnlyWhileItIsStillItsCopy) {
  tree.Write("c/one", "shared", 1'600'000'000);
  tree.MakeDir("c/sub");
  tree.MakeDir("d/sub");
  for (const char* other : {"c/two", "c/sub/three", "c/four"}) {
    // All four names now share one inode, which is how the file system can recognise the later
    // ones as names of a file it has already copied.
    ASSERT_EQ(link(tree.Path("c/one").c_str(), tree.Path(other).c_str()), 0);
  }
  auto inode = [&](const std::string& relative) {
    struct stat status {};
    EXPECT_EQ(lstat(tree.Path(relative).c_str(), &status), 0) << relative;
    return status.st_ino;
  };
  // Outside a command each name is a copy of its own.
  ASSERT_EQ(fs->CopyFile("C:\\one", "D:\\alone", {}), ERR_NONE);
  ASSERT_EQ(fs->CopyFile("C:\\two", "D:\\alone2", {}), ERR_NONE);
  EXPECT_NE(inode("d/alone"), inode("d/alone2"));

  fs->BeginHardLinks();
  ASSERT_EQ(fs->CopyFile("C:\\one", "D:\\one", {}), ERR_NONE);
  tree.Write("d/two", "an older copy", 1'500'000'000);
  ASSERT_EQ(fs->CopyFile("C:\\two", "D:\\two", {}), ERR_NONE);
  ASSERT_EQ(fs->CopyFile("C:\\sub\\three", "D:\\sub\\three", {}), ERR_NONE);
  // The older file at D:\two did not stand in the way: its name now belongs to the first copy, and
  // so does the name in the other directory.
  EXPECT_EQ(inode("d/two"), inode("d/one"));
  EXPECT_EQ(inode("d/sub/three"), inode("d/one"));
  EXPECT_EQ(tree.Read("d/two"), "shared");
  // The first copy was written over since: the next name is a copy of its own.
  tree.Write("d/one", "changed", 1'600'000'000);
  ASSERT_EQ(fs->CopyFile("C:\\four", "D:\\four", {}), ERR_NONE);
  // D:\one was rewritten with the same time as the source but is one byte longer. Linking to it
  // would have given D:\four the text "changed" instead of "shared".
  EXPECT_NE(inode("d/four"), inode("d/one"));
  EXPECT_EQ(tree.Read("d/four"), "shared");
  fs->EndHardLinks();
  ASSERT_EQ(fs->CopyFile("C:\\four", "D:\\five", {}), ERR_NONE);
  // After EndHardLinks the earlier copies are no longer used, although D:\four is still an intact
  // copy of the same file.
  EXPECT_NE(inode("d/five"), inode("d/four"));
  EXPECT_EQ(tree.List("d"),
            (Names{"alone", "alone2", "five", "four", "one", "sub", "sub/three", "two"}));
}

// Run as another user, a link gets its source's group where the user belongs to it, and
// otherwise keeps the user's own, without an error.
TEST_F(CopyPromiseTest, AnotherUsersLinkGetsOnlyAGroupOfTheirs) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kTheirs = 4242, kOther = 4343;
  tree.Link("a", "c/theirs");
  tree.Link("b", "c/other");
  ASSERT_EQ(lchown(tree.Path("c/theirs").c_str(), 0, kTheirs), 0);
  ASSERT_EQ(lchown(tree.Path("c/other").c_str(), 0, kOther), 0);
  // The other user must be able to enter the tree and to create names in d, or the copies would
  // fail for a reason this test is not about.
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("d").c_str(), 0777), 0);
  // Giving up root cannot be undone, so it happens in a child process and the rest of the tests
  // keep their rights.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {kTheirs};
    // The order is essential: once setuid has given up root, the process may no longer change its
    // groups. The user number comes last for that reason.
    if (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(10);
    std::unique_ptr<FileSystem> own = MakePosixFileSystem(table);
    // Each step has its own exit code, so the parent's comparison shows which one failed. Using
    // _exit keeps the child from running the parent's cleanup on the shared tree.
    if (own->CopyFile("C:\\theirs", "D:\\theirs", CopyDurability::kNormal) != ERR_NONE) _exit(11);
    if (own->CopyFile("C:\\other", "D:\\other", CopyDurability::kNormal) != ERR_NONE) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat theirs, other;
  ASSERT_EQ(lstat(tree.Path("d/theirs").c_str(), &theirs), 0);
  ASSERT_EQ(lstat(tree.Path("d/other").c_str(), &other), 0);
  EXPECT_EQ(theirs.st_uid, kNobody);
  // An owner may give a file to a group he belongs to, so 4242 is carried over. The group 4343 is
  // not one of his, and that link keeps the user's own group without an error.
  EXPECT_EQ(theirs.st_gid, kTheirs);
  EXPECT_EQ(other.st_gid, kNobody);
  EXPECT_EQ(tree.LinkText("d/theirs"), "a");
}

}  // namespace
}  // namespace mivex

namespace mivex {
namespace {

// The log and the scripts file, opened as root: never through a link that another user
// could have put in the way, nor in a directory that another user may change.
TEST_F(PosixFileSystemTest, RootOpensItsOwnFilesOnlyWhereNoOtherUserCanRedirectThem) {
  if (geteuid() != 0) FAIL() << "the places of another user need root to make";
  constexpr uid_t kOther = 65534;
  // The mode is set separately because the one given at creation is reduced by the process's
  // umask, which would spoil 0777 and 01777.
  auto directory = [&](const std::string& relative, mode_t mode, uid_t owner = 0) {
    tree.MakeDir(relative);
    ASSERT_EQ(chmod(tree.Path(relative).c_str(), mode), 0);
    ASSERT_EQ(lchown(tree.Path(relative).c_str(), owner, 0), 0);
  };
  directory("safe", 0755);
  // Anyone may add files here, but the sticky bit keeps users from removing or renaming those of
  // others, as in /tmp. That is why this directory is accepted and the equally writable "open" is
  // not.
  directory("sticky", 01777);
  directory("open", 0777);
  directory("theirs", 0755, kOther);
  directory("rootonly", 0700);
  tree.Write("victim", "root's own");
  Link(tree.Path("victim"), "safe/linked.log");
  Link(tree.Path("rootonly"), "theirs/via");
  Link(tree.Path("safe"), "byroot");
  // The link is handed to the other user below, so it stands for one that this user has placed in
  // a shared directory. It leads to a directory of root's, yet following it would let that user
  // choose where root writes.
  Link(tree.Path("rootonly"), "sticky/theirs");
  ASSERT_EQ(lchown(tree.Path("sticky/theirs").c_str(), kOther, 0), 0);
  tree.MakeDir("c/open");
  ASSERT_EQ(chmod(tree.Path("c/open").c_str(), 0777), 0);

  // The rule looks at the whole way to the file and not just its last directory, and applies to
  // drive paths as well as host paths. A directory link made by root may be followed, but a link
  // in place of the file itself is refused even where only root could have made it.
  struct Case {
    std::string path;
    ErrorCode expected;
  } cases[] = {
      {tree.Path("safe/a.log"), ERR_NONE},
      {tree.Path("sticky/a.log"), ERR_NONE},
      {tree.Path("byroot/b.log"), ERR_NONE},  // a link that only root could make
      {"C:\\A.LOG", ERR_NONE},
      {tree.Path("open/a.log"), ERR_UNSAFE_PLACE},
      {tree.Path("theirs/a.log"), ERR_UNSAFE_PLACE},
      {tree.Path("safe/linked.log"), ERR_LINK_REFUSED},
      {tree.Path("theirs/via/a.log"), ERR_UNSAFE_PLACE},
      {tree.Path("sticky/theirs/a.log"), ERR_UNSAFE_PLACE},
      {"C:\\OPEN\\A.LOG", ERR_UNSAFE_PLACE},
  };
  for (const Case& c : cases) {
    // A file made in the first mode is still there for the next two, so both creating a file and
    // opening an existing one are covered.
    for (TextMode mode : {TextMode::kAppend, TextMode::kCreate, TextMode::kReplace}) {
      SCOPED_TRACE(c.path + " mode " + std::to_string(static_cast<int>(mode)));
      std::unique_ptr<TextFile> file;
      ASSERT_EQ(fs->OpenTextFile(c.path, mode, &file), c.expected);
      if (file) {
        ASSERT_EQ(file->Write("line\r\n"), ERR_NONE);
        ASSERT_EQ(file->Close(), ERR_NONE);
      }
    }
  }
  std::unique_ptr<TextFile> file;
  // Reading refuses the final link as well, so root does not take in a file that somebody else has
  // chosen.
  EXPECT_EQ(fs->OpenTextFile(tree.Path("safe/linked.log"), TextMode::kRead, &file),
            ERR_LINK_REFUSED);
  EXPECT_EQ(fs->OpenTextFile(tree.Path("byroot/b.log"), TextMode::kRead, &file), ERR_NONE);
  // The refused attempts left no trace: the target of the link is unchanged, and no empty file was
  // created before the refusal.
  EXPECT_EQ(tree.Read("victim"), "root's own");
  EXPECT_EQ(tree.List("rootonly"), Names{});
  EXPECT_EQ(tree.List("open"), Names{});
  // Three modes each wrote one line, but only one remains, because the last mode replaces what the
  // append and the create had left.
  EXPECT_EQ(tree.Read("safe/b.log"), "line\r\n");
}

}  // namespace
}  // namespace mivex
