/*
 * Checks what the user is told when an operation fails, from the bare text of an error number up
 * to the finished report. The text tests call FileErrorText and ActivityName directly; the others
 * run ReportFileError on the fixture's program and read the message boxes, the log and the state
 * it leaves. The activity in appState must be set before each report, because it chooses the
 * wording and the report then sets it back to idle. For a full disk during a transfer,
 * errSourceFile and errDestFile also matter: they name the two files whose comparison decides what
 * is said about the last copy.
 */
#include "core/engine/file_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace mivex::testing {
namespace {

// Joins the lines with a line feed between them and none at the end, as a message box text has
// them: "a" and "b" give "a\nb".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

TEST(FileErrorTextTest, EveryNumberInEveryActivity) {
  struct Row {
    int error;
    const char* text;
  };
  // The texts carry no final full stop, since ReportFileError adds it: "Disk is full" is shown as
  // "Disk is full."
  const Row rows[] = {
      {52, "Invalid filename or file-specification"},
      {64, "Invalid filename or file-specification"},
      {53, "File not found or in use by Windows"},
      {54, "Permission to access the file or directory was denied"},
      {70, "Permission to access the file or directory was denied"},
      {75, "Permission to access the file or directory was denied"},
      {55, "File is open: cannot process an open file"},
      {61, "Disk is full"},
      {67, "Too many files are open"},
      {68, "Failed to access I/O device"},
      {71, "Disk not ready for access"},
      {76, "Invalid or unavailable path"},
      {32766, "Scripts file C:\\config\\mivexwin.ini is too large to be read"},
      {32761, "Error reading volume name"},
      {57, "I/O file error occured"},
      {58, "I/O file error occured"},
      {59, "I/O file error occured"},
      {62, "I/O file error occured"},
      {63, "I/O file error occured"},
      {0, "General error"},
      {5, "General error"},
      {32762, "General error"},
  };
  // These rows must read the same in all nine activities; only the same-directory error, checked
  // after them, changes with the activity.
  for (int16_t activity = 0; activity <= 8; ++activity) {
    SharedState state;
    state.appState = activity;
    // The drive is given in lower case while the row for 32766 expects "C:", so the text must
    // raise the drive letter and leave the rest of the path alone.
    state.scriptsFilePath = "c:\\config\\mivexwin.ini";
    for (const Row& row : rows) {
      EXPECT_EQ(FileErrorText(state, static_cast<ErrorCode>(row.error)), row.text)
          << "error " << row.error << " in state " << activity;
    }
    // A script's move counts as a move here, though its activity is named "Script execution" like
    // that of a script's copy.
    bool move = activity == APP_STATE_MOVE || activity == APP_STATE_SCRIPT_MOVE;
    EXPECT_EQ(FileErrorText(state, ERR_SAME_DIRECTORY),
              move ? "Cannot move from and to the same directory,\n(would delete all moved files)"
                   : "Cannot copy from and to the same directory")
        << activity;
  }
}

TEST(FileErrorTextTest, ActivityNames) {
  // Indexed by the number of the activity, so the order matters: 3 and 4 share a name, and 0, 7
  // and 8 all give "Drive change".
  const char* names[] = {"Drive change",
                         "Copy",
                         "Move",
                         "Script execution",
                         "Script execution",
                         "Reading scripts",
                         "Writing scripts",
                         "Drive change",
                         "Drive change"};
  for (int16_t activity = 0; activity <= 8; ++activity) {
    EXPECT_EQ(ActivityName(activity), names[activity]) << activity;
  }
}

class ReportFileErrorTest : public EngineTest {};

TEST_F(ReportFileErrorTest, ShowsLogsAndReturnsToIdle) {
  StartLog();
  state().appState = APP_STATE_MOVE;
  ReportFileError(program, ERR_PATH_FILE_ACCESS);

  ASSERT_EQ(ui().boxes.size(), 1u);
  std::string expected =
      Lines({"Permission to access the file or directory was denied.", "Move has been abandoned."});
  EXPECT_EQ(ui().boxes[0].text, expected);
  EXPECT_EQ(ui().boxes[0].style, 48);
  EXPECT_EQ(ui().boxes[0].caption, "mivex");
  // The whole message is one log entry: its inner line feed does not split it, because entries end
  // with CR LF.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error:\t" + expected}));
  // The failed activity is kept in prevAppState while appState goes idle.
  EXPECT_EQ(state().prevAppState, APP_STATE_MOVE);
  EXPECT_EQ(state().appState, APP_STATE_IDLE);
  EXPECT_TRUE(program.outcome.errorReported);
}

TEST_F(ReportFileErrorTest, MessagesOfTheExamples) {
  struct Case {
    int16_t activity;
    ErrorCode error;
    std::string text;
  };
  const Case cases[] = {
      {APP_STATE_SCRIPT, ERR_SAME_DIRECTORY,
       Lines({"Cannot copy from and to the same directory.",
              "Script execution has been abandoned."})},
      {APP_STATE_SCRIPT_MOVE, ERR_SAME_DIRECTORY,
       Lines({"Cannot move from and to the same directory,", "(would delete all moved files).",
              "Script execution has been abandoned."})},
      {APP_STATE_COPY, ERR_GENERAL, Lines({"General error.", "Copy has been abandoned."})},
      {APP_STATE_IDLE, ERR_DISK_NOT_READY,
       Lines({"Disk not ready for access.", "Drive change has been abandoned."})},
      {APP_STATE_SAVE_SCRIPTS, ERR_DISK_FULL,
       Lines({"Disk is full.", "Writing scripts has been abandoned."})},
  };
  for (const Case& c : cases) {
    // Boxes pile up over the reports, so they are cleared for the count of one to hold in each
    // round.
    ui().boxes.clear();
    state().appState = c.activity;
    ReportFileError(program, c.error);
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].text, c.text);
  }
  // Nothing was logged while logging is off.
  EXPECT_FALSE(Exists("bin/MIVEXWIN.LOG"));
}

TEST_F(ReportFileErrorTest, AFailingLogLineShowsItsOwnMessageAndTheReportFinishes) {
  StartLog();
  // Makes the log line fail while the report is being made, so a second box about the log follows
  // the one about the file.
  tp.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL);
  state().appState = APP_STATE_COPY;
  ReportFileError(program, ERR_FILE_NOT_FOUND);
  ASSERT_EQ(ui().boxes.size(), 2u);
  EXPECT_EQ(ui().boxes[1].text,
            "Error writing log to " + text::WithDriveUpper(state().logFilePath));
  EXPECT_EQ(ui().boxes[1].style, 48);
  EXPECT_EQ(state().appState, APP_STATE_IDLE);
  // A failed write does not switch logging off.
  EXPECT_TRUE(main().chkLog.value());
}

// The disk-full check never deletes the destination file: the platform copies
// through a hidden temporary file, which is the only thing it removes.
class DiskFullTest : public EngineTest {
 protected:
  // The destination (8 bytes, time 1000) differs from the source (4096 bytes, time 2000), so a
  // disk-full report takes the copy as incomplete unless a test changes the files.
  void SetUp() override {
    Write("c/SRC/BIG.DAT", std::string(4096, 'n'), 2000);
    Write("d/DST/BIG.DAT", "old copy", 1000);
    state().errSourceFile = "C:\\SRC\\BIG.DAT";
    state().errDestFile = "D:\\DST\\BIG.DAT";
    state().appState = APP_STATE_COPY;
  }
  // Uses at(), so a report that shows no box fails the test with an exception instead of reading
  // past the end.
  std::string Message() const { return ui().boxes.at(0).text; }
};

TEST_F(DiskFullTest, IncompleteCopyIsRemovedAndTheOldDestinationKept) {
  // Only arranges the fault; the CopyFile call that follows runs into it and leaves the partial
  // copy that the report has to deal with.
  tp.fs.StopCopyHalfway("BIG.DAT");
  ASSERT_EQ(tp.fs.CopyFile(state().errSourceFile, state().errDestFile, CopyDurability::kNormal),
            ERR_DISK_FULL);
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), Lines({"Disk is full.", "File D:\\DST\\BIG.DAT was not copied completely",
                              "and its previous copy has been kept.", "Copy has been abandoned."}));
  EXPECT_EQ(Read("d/DST/BIG.DAT"), "old copy");
  EXPECT_EQ(Entries("d/DST"), (std::vector<std::string>{"BIG.DAT"}));
}

TEST_F(DiskFullTest, CompleteCopyIsLeftAlone) {
  // Same length and time as the source, which makes the copy count as complete: no file is named
  // and no removal is tried.
  Write("d/DST/BIG.DAT", std::string(4096, 'n'), 2000);
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), Lines({"Disk is full.", "Copy has been abandoned."}));
  EXPECT_EQ(tp.fs.Calls(FsOperation::kDeleteIncompleteCopy), 0);
  EXPECT_TRUE(Exists("d/DST/BIG.DAT"));
}

TEST_F(DiskFullTest, MissingDestinationCountsAsIncomplete) {
  // With no earlier copy to keep, the message says "has been deleted" instead of "previous copy
  // has been kept".
  std::remove(tp.tree.Path("d/DST/BIG.DAT").c_str());
  state().appState = APP_STATE_SCRIPT_MOVE;
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), Lines({"Disk is full.", "File D:\\DST\\BIG.DAT was not copied completely",
                              "and has been deleted.", "Script execution has been abandoned."}));
}

TEST_F(DiskFullTest, WhenTheCheckFailsTheUserIsToldToCheckTheFile) {
  // Both ways for the check to fail, a partial copy that stays and a source that cannot be looked
  // up, must end in this same message.
  const std::string checkFile =
      Lines({"Disk is full.", "Last file copied/moved may not have been copied properly",
             "Please check file D:\\DST\\BIG.DAT.", "Copy has been abandoned."});
  // The temporary copy cannot be removed.
  tp.fs.StopCopyHalfway("BIG.DAT", ERR_DISK_FULL, /*keepPartial=*/true);
  ASSERT_EQ(tp.fs.CopyFile(state().errSourceFile, state().errDestFile, CopyDurability::kNormal),
            ERR_DISK_FULL);
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), checkFile);
  EXPECT_EQ(Read("d/DST/BIG.DAT"), "old copy");

  // The source cannot be read.
  ui().boxes.clear();
  // Drops the first fault, so that the second half fails by the lookup alone.
  tp.fs.ClearFaults();
  tp.fs.Fail(FsOperation::kGetFileInfo, ERR_DISK_NOT_READY, "SRC");
  state().appState = APP_STATE_COPY;
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), checkFile);
  EXPECT_EQ(Read("d/DST/BIG.DAT"), "old copy");
}

TEST_F(DiskFullTest, NothingBeingCopiedNamesNoFile) {
  // With both names empty there is no copy to examine, and the message goes straight to its
  // closing line.
  state().errSourceFile.clear();
  state().errDestFile.clear();
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), Lines({"Disk is full.", "Copy has been abandoned."}));
}

TEST_F(DiskFullTest, OutsideATransferNothingIsExamined) {
  // SetUp has left both file names set, so it is the activity alone that keeps the report from
  // examining them.
  state().appState = APP_STATE_READ_SCRIPTS;
  // Taken as a baseline just before the report, so lookups made earlier do not count against it.
  const int lookups = tp.fs.Calls(FsOperation::kGetFileInfo);
  ReportFileError(program, ERR_DISK_FULL);
  EXPECT_EQ(Message(), Lines({"Disk is full.", "Reading scripts has been abandoned."}));
  EXPECT_EQ(tp.fs.Calls(FsOperation::kGetFileInfo), lookups);
  EXPECT_EQ(tp.fs.Calls(FsOperation::kDeleteIncompleteCopy), 0);
}

}  // namespace
}  // namespace mivex::testing
