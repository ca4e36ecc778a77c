#include "core/engine/transfer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/skip_lists.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/scratch_disk.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kOld = 1'000'000'000;
constexpr int64_t kNew = 1'100'000'000;

// The exact text of an ask box, so a changed wording or path fails the test. Directories are
// passed without their closing backslash, as in "Create D:\DST\SUB".
std::string Question(const std::string& action, const std::string& path) {
  return action + " " + path + "\n\n(Choose Cancel to stop being asked.)";
}

class TransferTest : public EngineTest {
 protected:
  // The destination exists before every test, so no run has to create it and a ScratchDisk can be
  // mounted on it.
  TransferTest() { tp.tree.MakeDir("d/DST"); }
  void Copy() { Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\DST\\"); }
  void Move() { Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\DST\\"); }
  void MoveAMixedTree();
  std::vector<int> Styles() const {
    std::vector<int> styles;
    for (const ShownBox& box : tp.ui.boxes) styles.push_back(box.style);
    return styles;
  }
};

TEST_F(TransferTest, CopiesATreeFilesFirstCreatingEveryDestinationDirectory) {
  Write("c/SRC/A.TXT", "a", kOld);
  Write("c/SRC/b.txt", "bb", kOld + 1);
  Write("c/SRC/Sub/C.TXT", "c", kOld + 2);
  Write("c/SRC/Sub/Deep/D.TXT", "d", kOld + 3);
  tp.tree.MakeDir("c/SRC/EMPTY");
  StartLog();
  Copy();

  // Entries come in byte order, which puts b.txt after Sub. The log rows below follow the walk
  // instead: the files of a directory first, without regard to case, then its subdirectories.
  EXPECT_EQ(Entries("d/DST"),
            (Lines{"A.TXT", "EMPTY", "Sub", "Sub/C.TXT", "Sub/Deep", "Sub/Deep/D.TXT", "b.txt"}));
  EXPECT_EQ(Read("d/DST/Sub/Deep/D.TXT"), "d");
  EXPECT_EQ(tp.tree.MTime("d/DST/b.txt"), kOld + 1);
  EXPECT_EQ(tp.tree.MTime("d/DST/Sub/Deep/D.TXT"), kOld + 3);
  EXPECT_EQ(LogLines(), (Lines{
                            "Copying:\tc:\\SRC\\A.TXT\td:\\DST\\A.TXT",
                            "Copying:\tc:\\SRC\\b.txt\td:\\DST\\b.txt",
                            "Reading:\tc:\\SRC\\EMPTY\t",
                            "Creating:\td:\\DST\\EMPTY\t",
                            "Reading:\tc:\\SRC\\Sub\t",
                            "Creating:\td:\\DST\\Sub\t",
                            "Copying:\tc:\\SRC\\Sub\\C.TXT\td:\\DST\\Sub\\C.TXT",
                            "Reading:\tc:\\SRC\\Sub\\Deep\t",
                            "Creating:\td:\\DST\\Sub\\Deep\t",
                            "Copying:\tc:\\SRC\\Sub\\Deep\\D.TXT\td:\\DST\\Sub\\Deep\\D.TXT",
                        }));
  EXPECT_TRUE(ui().boxes.empty());
  EXPECT_EQ(state().appState, APP_STATE_COPY);
  // One entry for each of the four files. A copy deletes no source, so none of them asks for a
  // flush, unlike the copies made by a move onto another disk.
  EXPECT_EQ(fs.durabilities, std::vector<CopyDurability>(4, CopyDurability::kNormal));
  // These two fields still name the last file handled after a run without any error.
  EXPECT_EQ(state().errSourceFile, "C:\\SRC\\Sub\\Deep\\D.TXT");
  EXPECT_EQ(state().errDestFile, "D:\\DST\\Sub\\Deep\\D.TXT");
}

// Names that differ only in case are two entries on this disk: an older backup's file
// under a sibling's name is not the file's own copy, so a move keeps every byte.
TEST_F(TransferTest, NamesThatDifferOnlyInCaseEachFindTheirOwnCopy) {
  Write("c/SRC/sub/A.TXT", "lower dir", kOld);
  Write("c/SRC/SUB/A.TXT", "upper dir", kOld);
  Write("c/SRC/b.txt", "lower file", kOld);
  Write("c/SRC/B.TXT", "upper file", kOld);
  // Only the lower case names have a copy here, newer than all the sources. A lookup that ignored
  // case would take these two for the copies of SUB/A.TXT and B.TXT as well, skip both files and
  // delete the only place that holds their bytes.
  Write("d/DST/sub/A.TXT", "backup of lower dir", kNew);
  Write("d/DST/b.txt", "backup of lower file", kNew);
  Move();

  EXPECT_EQ(Read("d/DST/SUB/A.TXT"), "upper dir");
  EXPECT_EQ(Read("d/DST/B.TXT"), "upper file");
  EXPECT_EQ(Read("d/DST/sub/A.TXT"), "backup of lower dir");  // newer: taken for its copy
  EXPECT_EQ(Read("d/DST/b.txt"), "backup of lower file");
  EXPECT_FALSE(tp.tree.Exists("c/SRC/SUB/A.TXT"));
  EXPECT_FALSE(tp.tree.Exists("c/SRC/B.TXT"));
}

// A sibling a level up counts too: SUB\b.dat may be the copy of sub\b.dat, so it is
// not taken for SUB\B.DAT's, whose bytes must stay somewhere.
TEST_F(TransferTest, ACaseSiblingAboveAFileKeepsItFromAnotherCasesCopy) {
  Write("c/SRC/SUB/B.DAT", "upper dir, upper file", kOld);
  Write("c/SRC/sub/a.txt", "lower dir a", kOld);
  Write("c/SRC/sub/b.dat", "lower dir, lower file", kOld);
  Write("d/DST/SUB/b.dat", "newer, under the other case", kNew);
  Move();

  EXPECT_EQ(Read("d/DST/SUB/b.dat"), "newer, under the other case");
  // The file gets its own exact name beside b.dat, although the b.dat already there is newer.
  EXPECT_EQ(Read("d/DST/SUB/B.DAT"), "upper dir, upper file");
  EXPECT_EQ(Read("d/DST/sub/b.dat"), "lower dir, lower file");
  EXPECT_FALSE(tp.tree.Exists("c/SRC/SUB/B.DAT"));
}

TEST_F(TransferTest, OnlyAStrictlyNewerFileReplacesItsDestination) {
  Write("c/SRC/OLDER.TXT", "new", kNew);
  Write("d/DST/OLDER.TXT", "old", kOld);
  Write("c/SRC/SAME.TXT", "new", kNew);
  Write("d/DST/SAME.TXT", "old", kNew);
  Write("c/SRC/NEWER.TXT", "new", kOld);
  Write("d/DST/NEWER.TXT", "old", kNew);
  Write("c/SRC/TICK.TXT", "new");
  Write("d/DST/TICK.TXT", "old");
  // Both times share the whole second kNew and differ only in the last argument, 2 against 1. A
  // comparison of whole seconds would call them equal and skip the file.
  tp.tree.SetTime("c/SRC/TICK.TXT", kNew, 2);
  tp.tree.SetTime("d/DST/TICK.TXT", kNew, 1);
  StartLog();
  Copy();
  EXPECT_EQ(Read("d/DST/OLDER.TXT"), "new");
  EXPECT_EQ(Read("d/DST/SAME.TXT"), "old");
  EXPECT_EQ(Read("d/DST/NEWER.TXT"), "old");
  EXPECT_EQ(Read("d/DST/TICK.TXT"), "new");
  EXPECT_EQ(
      LogLines(),
      (Lines{"Skipping:\tc:\\SRC\\NEWER.TXT\t", "Copying:\tc:\\SRC\\OLDER.TXT\td:\\DST\\OLDER.TXT",
             "Skipping:\tc:\\SRC\\SAME.TXT\t", "Copying:\tc:\\SRC\\TICK.TXT\td:\\DST\\TICK.TXT"}));
}

TEST_F(TransferTest, UpdateModeRefreshesButAddsNothing) {
  Write("c/SRC/NEW.TXT", "n", kNew);
  Write("c/SRC/OLD.TXT", "new", kNew);
  Write("d/DST/OLD.TXT", "old", kOld);
  Write("c/SRC/SUB/X.TXT", "x", kNew);
  main().chkUpdate.SetValue(true);
  // With subdirectories off SUB is not entered, so X.TXT leaves no row in the log, not even a
  // Skipping one.
  main().chkSubdirs.SetValue(false);
  StartLog();
  Copy();
  EXPECT_FALSE(Exists("d/DST/NEW.TXT"));
  EXPECT_EQ(Read("d/DST/OLD.TXT"), "new");
  EXPECT_FALSE(Exists("d/DST/SUB"));
  EXPECT_EQ(LogLines(), (Lines{"Skipping:\tc:\\SRC\\NEW.TXT\t",
                               "Copying:\tc:\\SRC\\OLD.TXT\td:\\DST\\OLD.TXT"}));
}

TEST_F(TransferTest, IgnoreRulesForTypesNamesAndDirectories) {
  for (const char* name : {"OLD.TMP", "A.BAK", "OLD.TMPX", "X.LOG", "readme.txt", "KEEP.TXT",
                           "SUB/README.TXT", "SUB/Y.TXT", "SKIPME/Z.TXT"}) {
    Write(std::string("c/SRC/") + name, "data");
  }
  // X.LOG falls to the type list, both readme files to the name list at any depth and in any case,
  // and SKIPME to the directory list by its full path. OLD.TMP and A.BAK need no list: the
  // built-in rule takes them, but not OLD.TMPX, whose extension is compared whole.
  BuildSkipLists(state(), "LOG", "README.TXT", "C:\\SRC\\SKIPME");
  StartLog();
  Copy();
  EXPECT_EQ(Entries("d/DST"), (Lines{"KEEP.TXT", "OLD.TMPX", "SUB", "SUB/Y.TXT"}));
  // SKIPME gets its Reading row before the rule is applied and no Creating row after it, so an
  // ignored directory leaves no empty one at the destination.
  EXPECT_EQ(LogLines(), (Lines{
                            "Ignoring:\tc:\\SRC\\A.BAK\t",
                            "Copying:\tc:\\SRC\\KEEP.TXT\td:\\DST\\KEEP.TXT",
                            "Ignoring:\tc:\\SRC\\OLD.TMP\t",
                            "Copying:\tc:\\SRC\\OLD.TMPX\td:\\DST\\OLD.TMPX",
                            "Ignoring:\tc:\\SRC\\readme.txt\t",
                            "Ignoring:\tc:\\SRC\\X.LOG\t",
                            "Reading:\tc:\\SRC\\SKIPME\t",
                            "Ignoring:\tc:\\SRC\\SKIPME\t",
                            "Reading:\tc:\\SRC\\SUB\t",
                            "Creating:\td:\\DST\\SUB\t",
                            "Ignoring:\tc:\\SRC\\SUB\\README.TXT\t",
                            "Copying:\tc:\\SRC\\SUB\\Y.TXT\td:\\DST\\SUB\\Y.TXT",
                        }));
}

TEST_F(TransferTest, WithoutTheBuiltInRuleTemporaryFilesAreCopied) {
  Write("c/SRC/OLD.TMP", "t");
  main().chkSkip.SetValue(false);
  Copy();
  EXPECT_EQ(Read("d/DST/OLD.TMP"), "t");
}

TEST_F(TransferTest, ASkipListedSourceDirectoryIsIgnoredAsAWhole) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/SUB/B.TXT", "b");
  BuildSkipLists(state(), "", "", "c:\\src");
  StartLog();
  Move();
  EXPECT_TRUE(Entries("d/DST").empty());
  EXPECT_TRUE(Exists("c/SRC/A.TXT"));
  EXPECT_EQ(LogLines(), (Lines{"Ignoring:\tc:\\SRC\\\t"}));
  // Ignoring the whole source is no failure: the state stays at the move instead of falling back
  // to idle.
  EXPECT_EQ(state().appState, APP_STATE_MOVE);
}

// The same move on one disk (renames) and onto another (copies flushed, then deleted):
// the same rows, the same trees.
void TransferTest::MoveAMixedTree() {
  Write("c/SRC/A.TXT", "a", kNew);
  // Source and copy have the same time, so the file counts as backed up: it is skipped, and the
  // move still deletes its source.
  Write("c/SRC/SAME.TXT", "same", kNew);
  Write("d/DST/SAME.TXT", "same", kNew);
  Write("c/SRC/OLD.TMP", "t");
  Write("c/SRC/KEEP/X.BAK", "x");
  Write("c/SRC/SUB/C.TXT", "c");
  StartLog();
  Move();
  EXPECT_EQ(Entries("c/SRC"), (Lines{"KEEP", "KEEP/X.BAK", "OLD.TMP"}));
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "KEEP", "SAME.TXT", "SUB", "SUB/C.TXT"}));
  // The rows are the same whether a file was renamed or copied and deleted. KEEP is created at the
  // destination though nothing goes into it, and its removal is tried, then reported as Kept
  // because the ignored X.BAK is still inside.
  EXPECT_EQ(LogLines(), (Lines{
                            "Copying:\tc:\\SRC\\A.TXT\td:\\DST\\A.TXT",
                            "Deleting:\tc:\\SRC\\A.TXT",
                            "Ignoring:\tc:\\SRC\\OLD.TMP\t",
                            "Skipping:\tc:\\SRC\\SAME.TXT\t",
                            "Deleting:\tc:\\SRC\\SAME.TXT",
                            "Reading:\tc:\\SRC\\KEEP\t",
                            "Creating:\td:\\DST\\KEEP\t",
                            "Ignoring:\tc:\\SRC\\KEEP\\X.BAK\t",
                            "Removing:\tc:\\SRC\\KEEP\t",
                            "Kept:   \tc:\\SRC\\KEEP\t",
                            "Reading:\tc:\\SRC\\SUB\t",
                            "Creating:\td:\\DST\\SUB\t",
                            "Copying:\tc:\\SRC\\SUB\\C.TXT\td:\\DST\\SUB\\C.TXT",
                            "Deleting:\tc:\\SRC\\SUB\\C.TXT",
                            "Removing:\tc:\\SRC\\SUB\t",
                        }));
  EXPECT_TRUE(ui().boxes.empty());
  EXPECT_EQ(state().appState, APP_STATE_MOVE);
}

TEST_F(TransferTest, AMoveOnOneDiskRenamesWhatItWouldCopyAndKeepsWhatItIgnored) {
  MoveAMixedTree();
  // A.TXT and SUB/C.TXT are renamed. SAME.TXT is not among them, as its copy was there already and
  // only its source had to go.
  EXPECT_EQ(fs.renames, 2);
  EXPECT_TRUE(fs.durabilities.empty());
}

TEST_F(TransferTest, AMoveOntoAnotherDiskCopiesFlushedThenDeletes) {
  // The mount has to come before the tree is built: MoveAMixedTree writes SAME.TXT into d/DST, and
  // a disk mounted later would hide it.
  ScratchDisk other(DiskKind::kTmpfs, tp.tree.Path("d/DST"));
  ASSERT_TRUE(other.mounted()) << other.error();
  MoveAMixedTree();
  // A rename cannot cross from one file system to another, so every file has to be copied.
  EXPECT_EQ(fs.renames, 0);
  // A moved file's data is on disk before its source goes, its name flushed with the batch.
  EXPECT_EQ(fs.durabilities, std::vector<CopyDurability>(2, CopyDurability::kDataFlushed));
}

// Onto another disk the sources go in batches; where one cannot be deleted, the copies
// after it are taken back: both trees are as a move of one file after another leaves them.
TEST_F(TransferTest, ADeleteRefusedInABatchLeavesWhatAOneByOneMoveLeaves) {
  ScratchDisk other(DiskKind::kTmpfs, tp.tree.Path("d/DST"));
  ASSERT_TRUE(other.mounted()) << other.error();
  Lines names, expected;
  for (int i = 1; i <= 70; ++i) {
    char name[16];
    // The leading zeros make the order of the names the order of the numbers, which the ranges
    // checked below depend on.
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    names.push_back(name);
    Write(std::string("c/SRC/") + name, name, kNew);
  }
  tp.fs.Fail(FsOperation::kDeleteFile, ERR_PATH_FILE_ACCESS, "F066");
  StartLog();
  Move();
  ASSERT_EQ(ui().boxes.size(), 1u);
  const Lines log = LogLines();
  // F001 to F066 have two rows each, as the Deleting row of F066 is written although the delete
  // fails, and the error is the last row. Files copied after F066 must not appear.
  ASSERT_EQ(log.size(), 2u * 66 + 1);
  for (int i = 0; i < 66; ++i) {
    EXPECT_EQ(log[2 * i], "Copying:\tc:\\SRC\\" + names[i] + "\td:\\DST\\" + names[i]);
    EXPECT_EQ(log[2 * i + 1], "Deleting:\tc:\\SRC\\" + names[i]);
  }
  EXPECT_EQ(log.back().rfind("Error:\t", 0), 0u) << log.back();
  EXPECT_EQ(Entries("d/DST"), Lines(names.begin(), names.begin() + 66));
  // Index 65 is F066, the one file now in both trees: its copy was complete, its source could not
  // go. F067 to F070 are at the source only.
  EXPECT_EQ(Entries("c/SRC"), Lines(names.begin() + 65, names.end()));
  EXPECT_EQ(Read("d/DST/F066.TXT"), "F066.TXT");
}

TEST_F(TransferTest, ACancelInABatchFinishesTheFilesBeforeIt) {
  ScratchDisk other(DiskKind::kTmpfs, tp.tree.Path("d/DST"));
  ASSERT_TRUE(other.mounted()) << other.error();
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) Write(std::string("c/SRC/") + name, name);
  ui().onDoEvents = [this] {
    // This becomes true once B's copy is in place, when the batch may not have deleted any source
    // yet. The move must still delete A and B, so that neither is left in both trees, and must not
    // take C.
    if (Exists("d/DST/B.TXT")) state().appState = APP_STATE_IDLE;  // the Cancel button
  };
  StartLog();
  Move();
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Entries("c/SRC"), (Lines{"C.TXT"}));
  EXPECT_EQ(LogLines(),
            (Lines{"Copying:\tc:\\SRC\\A.TXT\td:\\DST\\A.TXT", "Deleting:\tc:\\SRC\\A.TXT",
                   "Copying:\tc:\\SRC\\B.TXT\td:\\DST\\B.TXT", "Deleting:\tc:\\SRC\\B.TXT"}));
}

// A rename keeps a file's inode number while a copy gets a new one, so an equal number before and
// after a move shows that the file itself was moved. A path that cannot be read gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(TransferTest, ARenamedFileIsTheSourceItselfAlsoOverAnOlderCopy) {
  Write("c/SRC/NEW.TXT", "new file", kNew);
  Write("c/SRC/OLDER.TXT", "newer source", kNew);
  Write("d/DST/OLDER.TXT", "older copy", kOld);
  Write("c/SRC/a.txt", "lower", kNew);
  Write("c/SRC/A.TXT", "upper", kNew);
  const ino_t newFile = InodeOf(tp.tree.Path("c/SRC/NEW.TXT"));
  const ino_t older = InodeOf(tp.tree.Path("c/SRC/OLDER.TXT"));
  const ino_t lower = InodeOf(tp.tree.Path("c/SRC/a.txt"));
  Move();
  EXPECT_TRUE(ui().boxes.empty());
  // All four files are renamed, including OLDER.TXT, whose rename replaces the older copy in one
  // step.
  EXPECT_EQ(fs.renames, 4);
  EXPECT_EQ(Entries("c/SRC"), Lines{});
  EXPECT_EQ(InodeOf(tp.tree.Path("d/DST/NEW.TXT")), newFile);
  EXPECT_EQ(InodeOf(tp.tree.Path("d/DST/OLDER.TXT")), older);
  EXPECT_EQ(InodeOf(tp.tree.Path("d/DST/a.txt")), lower);
  // Case siblings each keep their own name.
  EXPECT_EQ(Read("d/DST/A.TXT"), "upper");
  EXPECT_EQ(Read("d/DST/a.txt"), "lower");
  EXPECT_EQ(tp.tree.MTime("d/DST/NEW.TXT"), kNew);
}

// What changes between the walk's look and the rename is never moved over or through.
TEST_F(TransferTest, ARenameRefusesASourceChangedOrALinkPutAtItsName) {
  struct Case {
    const char* what;
    // Runs just before the rename, after the walk has looked at both files and decided to move.
    std::function<void()> meanwhile;
    const char* sourceAfter;
  } cases[] = {
      {"source written", [this] { Write("c/SRC/A.TXT", "a, longer now", kNew); }, "a, longer now"},
      {"link at the destination",
       [this] {
         // The older copy gives way to a link that leads to d/ELSEWHERE. Writing through it would
         // change a file outside the destination, which the check on "outside" would show.
         std::remove(tp.tree.Path("d/DST/A.TXT").c_str());
         ASSERT_EQ(symlink("../ELSEWHERE", tp.tree.Path("d/DST/A.TXT").c_str()), 0);
       },
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("c/SRC/A.TXT", "a", kNew);
    Write("d/DST/A.TXT", "older copy", kOld);
    Write("d/ELSEWHERE", "outside");
    ui().boxes.clear();
    fs.beforeRename = [&](std::string_view) { c.meanwhile(); };
    Move();
    EXPECT_EQ(ui().boxes.size(), 1u);
    // A refusal abandons the whole move, not only this file.
    EXPECT_EQ(state().appState, APP_STATE_IDLE);
    EXPECT_EQ(Read("c/SRC/A.TXT"), c.sourceAfter);
    EXPECT_EQ(Read("d/ELSEWHERE"), "outside");
    EXPECT_EQ(fs.renames, 0);
    std::remove(tp.tree.Path("d/DST/A.TXT").c_str());
  }
}

TEST_F(TransferTest, AskYesNoAndCancel) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/B.TXT", "b");
  Write("c/SRC/C.TXT", "c");
  Write("c/SRC/SUB/D.TXT", "d");
  main().chkAsk.SetValue(true);
  // One answer for each of the first three files; SUB/D.TXT has none because Cancel at C.TXT ends
  // the questions.
  ui().Answer({IDYES, IDNO, IDCANCEL});
  Copy();
  EXPECT_EQ(BoxTexts(),
            (Lines{Question("Copy", "C:\\SRC\\A.TXT"), Question("Copy", "C:\\SRC\\B.TXT"),
                   Question("Copy", "C:\\SRC\\C.TXT")}));
  for (const ShownBox& box : ui().boxes) {
    EXPECT_EQ(box.style, 35);
    EXPECT_EQ(box.caption, "mivex - ask");
  }
  EXPECT_FALSE(main().chkAsk.value());
  // Cancel copies its file and stops the questions for the rest of the operation.
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "C.TXT", "SUB", "SUB/D.TXT"}));
}

// The Ask box stays usable while work runs: the walk follows it from the next file on.
TEST_F(TransferTest, TheAskBoxChangedWhileWorkRunsCountsFromTheNextFile) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/B.TXT", "b");
  Write("c/SRC/C.TXT", "c");
  // Ticked once A is copied: B and C are asked about, and B declined.
  ui().onDoEvents = [&] {
    if (Exists("d/DST/A.TXT")) main().chkAsk.SetValue(true);
  };
  ui().Answer({IDNO, IDYES});
  Copy();
  EXPECT_EQ(BoxTexts(),
            (Lines{Question("Copy", "C:\\SRC\\B.TXT"), Question("Copy", "C:\\SRC\\C.TXT")}));
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "C.TXT"}));

  // Unticked once A is asked about and copied: nothing more is asked.
  ui().boxes.clear();
  // A.TXT already has a copy from the first run, so its source must now be strictly newer;
  // otherwise it would be skipped without a question.
  tp.tree.Write("c/SRC/A.TXT", "a2", 2'000'000'000);
  tp.tree.Write("c/SRC/B.TXT", "b2", 2'000'000'000);
  ui().onDoEvents = [&] {
    // The copy reads "a2" only after its question was answered and the file replaced, so the box
    // is unticked between A and B.
    if (Read("d/DST/A.TXT") == "a2") main().chkAsk.SetValue(false);
  };
  ui().Answer({IDYES});
  Copy();
  EXPECT_EQ(BoxTexts(), (Lines{Question("Copy", "C:\\SRC\\A.TXT")}));
  EXPECT_EQ(Read("d/DST/B.TXT"), "b2");
}

TEST_F(TransferTest, AskingThroughAMove) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/B.TXT", "b");
  Write("c/SRC/SUB/C.TXT", "c");
  Write("c/SRC/SUB2/E.TXT", "e");
  main().chkAsk.SetValue(true);
  // Seven of these eight answers are used. Cancel at "Remove SUB" still removes SUB but ends the
  // questions, so SUB2 is created, moved and removed without one. A question too many would take
  // the last answer and show up in the list of boxes.
  ui().Answer({IDYES, IDNO,                    // A copied, kept
               IDNO,                           // B not copied, so never offered for deletion
               IDYES, IDYES, IDYES, IDCANCEL,  // SUB created, C moved, SUB removed
               IDCANCEL});
  Move();
  EXPECT_EQ(BoxTexts(),
            (Lines{Question("Copy", "C:\\SRC\\A.TXT"), Question("Delete", "C:\\SRC\\A.TXT"),
                   Question("Copy", "C:\\SRC\\B.TXT"), Question("Create", "D:\\DST\\SUB"),
                   Question("Copy", "C:\\SRC\\SUB\\C.TXT"),
                   Question("Delete", "C:\\SRC\\SUB\\C.TXT"), Question("Remove", "C:\\SRC\\SUB")}));
  // Copy and Create questions have style 35, while Delete and Remove, which take something away
  // from the source, have 51.
  EXPECT_EQ(Styles(), (std::vector<int>{35, 51, 35, 35, 35, 51, 51}));
  EXPECT_FALSE(main().chkAsk.value());
  EXPECT_EQ(Entries("c/SRC"), (Lines{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "SUB", "SUB/C.TXT", "SUB2", "SUB2/E.TXT"}));
  // Copied while Delete was asked about; once asking stopped, renamed.
  EXPECT_EQ(fs.durabilities, std::vector<CopyDurability>(2, CopyDurability::kFlushed));
  // Only E.TXT is renamed. While a Delete question could still be answered with No, a rename was
  // out of the question, as it would take the source away before the user was asked.
  EXPECT_EQ(fs.renames, 1);
}

TEST_F(TransferTest, TheZeroLengthQuestionComesFirst) {
  Write("c/SRC/A.TXT", "");
  Write("c/SRC/B.TXT", "");
  Write("c/SRC/C.TXT", "c");
  main().chkAsk.SetValue(true);
  // No to the zero-length question settles A.TXT, so no Copy question follows for it. B.TXT needs
  // two answers, one for its length and one for the copy, and C.TXT only the last.
  ui().Answer({IDNO, IDYES, IDYES, IDYES});
  StartLog();
  Copy();
  EXPECT_EQ(BoxTexts(),
            (Lines{"File C:\\SRC\\A.TXT\n is zero bytes long.\nDo you want to copy it anyway?",
                   "File C:\\SRC\\B.TXT\n is zero bytes long.\nDo you want to copy it anyway?",
                   Question("Copy", "C:\\SRC\\B.TXT"), Question("Copy", "C:\\SRC\\C.TXT")}));
  EXPECT_EQ(Styles(), (std::vector<int>{292, 292, 35, 35}));
  EXPECT_EQ(ui().boxes[0].caption, "mivex");
  EXPECT_EQ(Entries("d/DST"), (Lines{"B.TXT", "C.TXT"}));
  EXPECT_EQ(LogLines()[0], "Skipping:\tc:\\SRC\\A.TXT\t");

  // With askZero off an empty file is like any other.
  ui().boxes.clear();
  // A.TXT is still missing at the destination, so this run reaches it again, now without any
  // question.
  state().askZero = false;
  main().chkAsk.SetValue(false);
  Copy();
  EXPECT_TRUE(ui().boxes.empty());
  EXPECT_TRUE(Exists("d/DST/A.TXT"));
}

// A listed file swapped for a pipe before the walk reaches it is no empty file to ask
// about: it is not copied, and the pipe stays.
TEST_F(TransferTest, AFileSwappedForAPipeRaisesNoZeroLengthQuestion) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/B.TXT", "b");
  ui().onDoEvents = [&] {
    // The renamed B.TXT.was marks the swap as done, so later calls do not repeat it.
    if (Exists("d/DST/A.TXT") && !Exists("c/SRC/B.TXT.was")) {
      ASSERT_EQ(
          rename(tp.tree.Path("c/SRC/B.TXT").c_str(), tp.tree.Path("c/SRC/B.TXT.was").c_str()), 0);
      // A pipe has a length of zero on Linux, so a look at the length alone would take it for an
      // empty file.
      ASSERT_EQ(mkfifo(tp.tree.Path("c/SRC/B.TXT").c_str(), 0600), 0);
    }
  };
  Move();
  for (const ShownBox& box : ui().boxes) {
    EXPECT_EQ(box.text.find("zero bytes"), std::string::npos) << box.text;
  }
  EXPECT_FALSE(Exists("d/DST/B.TXT"));
  EXPECT_TRUE(Exists("c/SRC/B.TXT"));
}

TEST_F(TransferTest, AMoveKeepsAnEmptyFileItWasToldNotToCopy) {
  Write("c/SRC/EMPTY.TXT", "");
  Write("c/SRC/FULL.TXT", "f");
  Move();  // nobody answers: the zero-length question takes its default, No
  // The question comes even though the Ask box was not ticked. A file declined here has no copy,
  // so the move must not delete it.
  ASSERT_EQ(ui().boxes.size(), 1u);
  EXPECT_EQ(ui().boxes[0].answer, IDNO);
  EXPECT_EQ(Entries("c/SRC"), (Lines{"EMPTY.TXT"}));
  EXPECT_EQ(Entries("d/DST"), (Lines{"FULL.TXT"}));
}

TEST_F(TransferTest, SameDirectoryIsRefused) {
  Write("c/SRC/A.TXT", "a", kOld);
  StartLog();
  // The two paths differ only in case and name one directory. The move has to be refused before
  // its first file, since each file would be found as its own copy and then deleted.
  Run(APP_STATE_MOVE, "C:\\SRC\\", "c:\\src\\");
  std::string message =
      "Cannot move from and to the same directory,\n(would delete all moved files).\nMove has "
      "been abandoned.";
  EXPECT_EQ(BoxTexts(), (Lines{message}));
  EXPECT_EQ(LogLines(), (Lines{"Error:\t" + message}));
  EXPECT_EQ(Entries("c/SRC"), (Lines{"A.TXT"}));
  EXPECT_EQ(state().appState, APP_STATE_IDLE);
}

TEST_F(TransferTest, CancelStopsAfterTheCurrentFile) {
  for (int16_t activity : {APP_STATE_COPY, APP_STATE_SCRIPT_MOVE}) {
    Write("c/SRC/A.TXT", "a");
    Write("c/SRC/B.TXT", "b");
    Write("c/SRC/SUB/C.TXT", "c");
    ui().onDoEvents = [this] {
      // True as soon as the first file is in place: the file in hand is finished, with its source
      // gone in a move, and B.TXT is not started.
      if (Exists("d/DST/A.TXT")) state().appState = APP_STATE_IDLE;  // the Cancel button
    };
    Run(activity, "C:\\SRC\\", "D:\\DST\\");
    EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT"})) << activity;
    bool move = activity == APP_STATE_SCRIPT_MOVE;
    EXPECT_EQ(Exists("c/SRC/A.TXT"), !move) << activity;
    EXPECT_TRUE(Exists("c/SRC/B.TXT"));
    // A copy left here would make the cancel condition true from the first call of the next round.
    std::remove(tp.tree.Path("d/DST/A.TXT").c_str());
  }
}

TEST_F(TransferTest, DiskFullHalfWayThroughAMoveKeepsTheOlderCopyAndTheSource) {
  Write("c/SRC/A.TXT", "a", kNew);
  Write("c/SRC/B.TXT", std::string(10000, 'b'), kNew);
  Write("d/DST/B.TXT", "older copy", kOld);
  Write("c/SRC/C.TXT", "c", kNew);
  tp.fs.StopCopyHalfway("B.TXT");
  StartLog();
  Move();
  // This wording belongs to a destination that held an older copy. Where there was none the box
  // says "and has been deleted", as in the test with eight files below.
  std::string message =
      "Disk is full.\nFile D:\\DST\\B.TXT was not copied completely\nand its previous copy has "
      "been kept.\nMove has been abandoned.";
  EXPECT_EQ(BoxTexts(), (Lines{message}));
  EXPECT_EQ(Read("d/DST/B.TXT"), "older copy");
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "B.TXT"}));  // no partial copy left
  // A.TXT was moved before the disk filled up, B.TXT keeps its source because its copy failed, and
  // C.TXT was never reached.
  EXPECT_EQ(Entries("c/SRC"), (Lines{"B.TXT", "C.TXT"}));
  EXPECT_EQ(LogLines().back(), "Error:\t" + message);
  EXPECT_EQ(state().appState, APP_STATE_IDLE);
}

TEST_F(TransferTest, ARealFullDiskDuringAMove) {
  // The size is in KiB: 64 against a file of 256, so the copy runs out of room for real and not
  // through an injected failure.
  ScratchDisk small(DiskKind::kTmpfs, tp.tree.Path("d/SMALL"), 64);
  ASSERT_TRUE(small.mounted()) << small.error();
  Write("c/SRC/BIG.DAT", std::string(256 * 1024, 'x'), kNew);
  Write("d/SMALL/BIG.DAT", "older copy", kOld);
  Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\SMALL\\");
  EXPECT_EQ(BoxTexts(), (Lines{"Disk is full.\nFile D:\\SMALL\\BIG.DAT was not copied "
                               "completely\nand its previous copy has been kept.\nMove has been "
                               "abandoned."}));
  EXPECT_EQ(Read("d/SMALL/BIG.DAT"), "older copy");
  EXPECT_EQ(Entries("d/SMALL"), (Lines{"BIG.DAT"}));
  EXPECT_TRUE(Exists("c/SRC/BIG.DAT"));
}

// Files are copied ahead of the walk while it works through a directory: what the disk
// holds after a full disk or an error must still be what a walk copying one file after
// the other leaves, no more and no less.
TEST_F(TransferTest, AFullDiskStopsAMoveAtTheFirstFileThatDoesNotFitWhateverWasCopiedAhead) {
  // Room for exactly four files of 1 MiB: tmpfs counts their pages and nothing else.
  ScratchDisk small(DiskKind::kTmpfs, tp.tree.Path("d/SMALL"), 4200);
  ASSERT_TRUE(small.mounted()) << small.error();
  for (char name = 'A'; name <= 'H'; ++name) {
    // Each file is 1 MiB filled with its own letter. A to D take 4096 of the 4200 KiB and E would
    // bring it to 5120, so E is the first that does not fit.
    Write(std::string("c/SRC/") + name + ".DAT", std::string(1 << 20, name), kNew);
  }
  Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\SMALL\\");
  EXPECT_EQ(BoxTexts(), (Lines{"Disk is full.\nFile D:\\SMALL\\E.DAT was not copied "
                               "completely\nand has been deleted.\nMove has been abandoned."}));
  EXPECT_EQ(Entries("d/SMALL"), (Lines{"A.DAT", "B.DAT", "C.DAT", "D.DAT"}));
  // The last file that fitted must be complete and must not have been given up to make room for a
  // later one.
  EXPECT_EQ(Read("d/SMALL/D.DAT"), std::string(1 << 20, 'D'));
  EXPECT_EQ(Entries("c/SRC"), (Lines{"E.DAT", "F.DAT", "G.DAT", "H.DAT"}));
}

TEST_F(TransferTest, AnErrorPartWayThroughADirectoryNamesNothingAfterIt) {
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "F%02d.TXT", i);
    return std::string(text);
  };
  Lines before;
  for (int i = 0; i < 40; ++i) {
    Write("c/SRC/" + name(i), "file " + std::to_string(i));
    if (i < 25) before.push_back(name(i));
  }
  // F25 is the 26th file, so the 25 from F00 to F24 are moved and 15 of the 40 stay at the source.
  tp.fs.Fail(FsOperation::kCopyFile, ERR_DEVICE_IO, name(25));
  StartLog();
  Move();
  EXPECT_EQ(Entries("d/DST"), before);
  EXPECT_EQ(Read("d/DST/" + name(24)), "file 24");
  EXPECT_EQ(Entries("c/SRC").size(), 15u);
  EXPECT_EQ(LogLines().size(), 25u * 2 + 2);  // each copied and deleted, then the last try
}

TEST_F(TransferTest, AnErrorStopsEveryLevel) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/SUB/C.TXT", "c");
  Write("c/SRC/SUB/E.TXT", "e");
  Write("c/SRC/ZZZ/F.TXT", "f");
  // The failure is tied to the directory SUB, so A.TXT is copied and the first file inside SUB
  // fails.
  tp.fs.Fail(FsOperation::kCopyFile, ERR_PERMISSION_DENIED, "SUB");
  Copy();
  EXPECT_EQ(BoxTexts(), (Lines{"Permission to access the file or directory was denied.\nCopy has "
                               "been abandoned."}));
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT", "SUB"}));
  // The calls are A.TXT and the failing SUB\C.TXT. A third would mean that the walk went on to
  // E.TXT or into ZZZ after the error.
  EXPECT_EQ(tp.fs.Calls(FsOperation::kCopyFile), 2);
  EXPECT_TRUE(program.outcome.errorReported);
}

TEST_F(TransferTest, EachDirectoryIsListedOnceAndOneThatCannotBeCopiesNothingAndStopsTheWalk) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/SUB/C.TXT", "c");
  Write("c/SRC/SUB/DEEP/D.TXT", "d");
  Write("c/SRC/ZZZ/F.TXT", "f");
  const int before = tp.fs.Calls(FsOperation::kList);
  Copy();
  // One listing each for SRC, SUB, SUB\DEEP and ZZZ. The count from before the run is subtracted,
  // so calls made earlier do not matter.
  EXPECT_EQ(tp.fs.Calls(FsOperation::kList) - before, 4);
  EXPECT_EQ(tp.tree.List("d/DST"),
            (Lines{"A.TXT", "SUB", "SUB/C.TXT", "SUB/DEEP", "SUB/DEEP/D.TXT", "ZZZ", "ZZZ/F.TXT"}));

  tp.tree.MakeDir("d/OTHER");
  tp.fs.Fail(FsOperation::kList, ERR_PERMISSION_DENIED, "SUB");
  Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\OTHER\\");
  EXPECT_EQ(BoxTexts(), (Lines{"Permission to access the file or directory was denied.\nCopy has "
                               "been abandoned."}));
  // SUB was created although it could not be listed, and A.TXT stays copied. ZZZ is missing
  // because the error ended the walk before it.
  EXPECT_EQ(tp.tree.List("d/OTHER"), (Lines{"A.TXT", "SUB"}));
  EXPECT_TRUE(program.outcome.errorReported);
}

TEST_F(TransferTest, AFileInTheWayOfADestinationDirectory) {
  Write("c/SRC/SUB/C.TXT", "c");
  Write("d/DST/SUB", "a file");
  Copy();
  EXPECT_EQ(BoxTexts(), (Lines{"General error.\nCopy has been abandoned."}));
  // The walk does not delete or replace a file to make room for a directory.
  EXPECT_EQ(Read("d/DST/SUB"), "a file");
}

TEST_F(TransferTest, DecliningCreateStillWalksAndFailsAtTheFirstFile) {
  Write("c/SRC/SUB/C.TXT", "c");
  main().chkAsk.SetValue(true);
  ui().Answer({IDNO});
  Copy();
  // No Copy question for C.TXT appears between the two boxes: the missing destination directory is
  // found before the user is asked about the file.
  EXPECT_EQ(BoxTexts(), (Lines{Question("Create", "D:\\DST\\SUB"),
                               "Invalid or unavailable path.\nCopy has been abandoned."}));
  EXPECT_TRUE(Entries("d/DST").empty());
}

TEST_F(TransferTest, ADestinationInsideTheSourceIsNotCopiedIntoItself) {
  Write("c/A/X.TXT", "x");
  Write("c/A/S/Y.TXT", "y");
  tp.tree.MakeDir("c/A/B");
  StartLog();
  // X.TXT is copied into B before the walk reaches B as a subdirectory. Entering it would copy B
  // into itself, so B is ignored while its neighbour S is still walked.
  Run(APP_STATE_COPY, "C:\\A\\", "C:\\A\\B\\");
  EXPECT_EQ(Entries("c/A/B"), (Lines{"S", "S/Y.TXT", "X.TXT"}));
  EXPECT_TRUE(ui().boxes.empty());
  Lines lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ignoring:\tc:\\A\\B\t"), lines.end());
}

TEST_F(TransferTest, ASecondNameTheDiskCannotHoldKeepsItsSource) {
  Write("c/SRC/A.TXT", "upper");
  Write("c/SRC/a.txt", "lower");
  // As on a disk that folds letter case: once A.TXT is in, the name a.txt is taken.
  ui().onDoEvents = [&] {
    // No name is given, so every copy from now on is told that the file exists. With A.TXT already
    // in, a.txt is the only one left to meet it.
    if (Exists("d/DST/A.TXT")) tp.fs.Fail(FsOperation::kCopyFile, ERR_FILE_ALREADY_EXISTS);
  };
  Move();
  EXPECT_EQ(BoxTexts(),
            (Lines{"Cannot copy to D:\\DST\\a.txt\n(the disk holds another file under that "
                   "name, or one it takes for it).\nMove has been abandoned."}));
  EXPECT_EQ(Entries("c/SRC"), (Lines{"a.txt"}));
  EXPECT_EQ(Read("c/SRC/a.txt"), "lower");
  EXPECT_EQ(Entries("d/DST"), (Lines{"A.TXT"}));
  EXPECT_EQ(Read("d/DST/A.TXT"), "upper");
}

TEST_F(TransferTest, AFileCopiedOverByAnEarlierCommandIsNeitherSkippedNorDeletedInAMove) {
  Write("c/P1/A.TXT", "first", kNew);
  Write("c/P2/A.TXT", "second, older", kOld);
  Run(APP_STATE_SCRIPT_MOVE, "C:\\P1\\", "D:\\DST\\");
  // Going by times alone, the file from P2 is older than the one at the destination and would be
  // skipped as backed up, then deleted. But that newer file came from P1 in the command before, so
  // the bytes from P2 would be lost; the move stops with a box instead.
  Run(APP_STATE_SCRIPT_MOVE, "C:\\P2\\", "D:\\DST\\");
  EXPECT_EQ(Read("d/DST/A.TXT"), "first");
  EXPECT_EQ(Read("c/P2/A.TXT"), "second, older");
  EXPECT_EQ(ui().boxes.size(), 1u);
}

TEST_F(TransferTest, LoggedNamesStayOneLineAndEveryLineIsEnded) {
  // A tab separates the fields of a log row and a newline ends it, so either one inside a name
  // would break the row; both are logged as a question mark.
  Write("c/SRC/A\nB\tC.TXT", "x");
  // The file from P2 is newer than the one from P1, so the second command copies over what the
  // first one wrote.
  Write("c/P1/SAME.TXT", "1", kOld);
  Write("c/P2/SAME.TXT", "2", kNew);
  StartLog();
  Copy();
  Run(APP_STATE_SCRIPT, "C:\\P1\\", "D:\\DST\\");
  Run(APP_STATE_SCRIPT, "C:\\P2\\", "D:\\DST\\");
  EXPECT_EQ(LogLines(), (Lines{
                            "Copying:\tc:\\SRC\\A?B?C.TXT\td:\\DST\\A?B?C.TXT",
                            "Copying:\tc:\\P1\\SAME.TXT\td:\\DST\\SAME.TXT",
                            "Copying:\tc:\\P2\\SAME.TXT\td:\\DST\\SAME.TXT",
                        }));
  EXPECT_EQ(Read("d/DST/SAME.TXT"), "2");
}

TEST_F(TransferTest, CancelDuringALargeFileStopsItAndKeepsItsSource) {
  ScratchDisk other(DiskKind::kTmpfs, tp.tree.Path("d/DST"), 64 * 1024);  // a copy, not a rename
  ASSERT_TRUE(other.mounted()) << other.error();
  Write("c/SRC/BIG.DAT", std::string(24 << 20, 'b'));
  Write("c/SRC/NEXT.TXT", "n");
  std::vector<std::string> shown;
  ui().onDoEvents = [&] {
    // The caption holds a percent sign only while a large copy is under way; all other calls are
    // passed over.
    if (main().lblDestFile.caption().find('%') == std::string::npos) return;
    shown.push_back(main().lblDestFile.caption());
    if (shown.size() == 2) state().appState = APP_STATE_IDLE;  // Cancel, mid-file
  };
  Move();
  ASSERT_EQ(shown.size(), 2u);
  // The first report comes after 8 MB, and 8 of 24 is 33 percent. Cancel falls on the second
  // report, and the count of two shows that no further one came after it.
  EXPECT_EQ(shown[0], "d:\\DST\\BIG.DAT  8 of 24 MB, 33%");
  EXPECT_EQ(Entries("c/SRC"), (Lines{"BIG.DAT", "NEXT.TXT"}));
  // The part already written is removed, and NEXT.TXT is not started.
  EXPECT_EQ(Entries("d/DST"), Lines{});
  EXPECT_EQ(main().lblDestFile.caption(), "d:\\DST\\BIG.DAT");
}

TEST_F(TransferTest, WhatRunsBetweenThePiecesOfALargeCopyCannotDisturbIt) {
  ScratchDisk other(DiskKind::kTmpfs, tp.tree.Path("d/DST"), 64 * 1024);  // a copy, not a rename
  ASSERT_TRUE(other.mounted()) << other.error();
  const std::string big(24 << 20, 'b');
  Write("c/SRC/BIG.DAT", big);
  tp.tree.MakeDir("c/L1/L2/L3/L4/L5");
  bool opened = false;
  // As a log started while the copy runs: lookups of other directories, deep ones.
  ui().onDoEvents = [&] {
    // The log is opened once, at the first progress report, when part of BIG.DAT is still to be
    // written.
    if (opened || main().lblDestFile.caption().find('%') == std::string::npos) return;
    opened = true;
    std::unique_ptr<TextFile> file;
    ASSERT_EQ(fs.OpenTextFile("C:\\L1\\L2\\L3\\L4\\L5\\RUN.LOG", TextMode::kCreate, &file),
              ERR_NONE);
    ASSERT_EQ(file->Close(), ERR_NONE);
  };
  Move();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(ui().boxes.empty()) << ui().boxes.front().text;
  // The whole contents are compared, so a piece that went astray after the lookup in the deep
  // directory would show here.
  EXPECT_EQ(Read("d/DST/BIG.DAT"), big);
  EXPECT_EQ(Entries("c/SRC"), Lines{});
}

}  // namespace
}  // namespace mivex::testing
