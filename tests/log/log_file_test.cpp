/*
 * Checks what the log file holds, and what the user is told, as the program reports its work. A
 * case opens the log with StartLog, puts texts on the four status labels and logs them through
 * Status, then compares the file with the expected lines; the start line is not among what
 * LogLines gives. The application state decides the timing: during a copy, status lines are
 * gathered in memory and written later, otherwise they go out at once. Failures are planted in the
 * file system and show up as message boxes, which WriteErrors counts. Clock and separators are set
 * by hand, so the expected times are exact.
 */
#include "core/log/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

// The helpers rest on state shared through the fixture: the labels keep their captions between
// calls, and the log remembers the last source and destination parts. A later Status in the same
// case is therefore judged against the earlier ones.
class LogTest : public EngineTest {
 protected:
  // Puts the four status texts up as the engine does and logs them.
  // known: what the caller read of the source file already.
  void Status(std::string source, std::string sourceFile, std::string dest, std::string destFile,
              const FileInfo* known = nullptr) {
    // The captions go up first because the plain LogStatusLines call below is given nothing but
    // the program and takes its texts from the labels. sourceFile is copied, not moved, since the
    // call with known passes it on once more.
    main().lblSource.SetCaption(std::move(source));
    main().lblSourceFile.SetCaption(sourceFile);
    main().lblDest.SetCaption(std::move(dest));
    main().lblDestFile.SetCaption(std::move(destFile));
    if (known != nullptr) {
      LogStatusLines(program, sourceFile, *known);
    } else {
      LogStatusLines(program);
    }
  }
  // Built anew from the current path at each call, so it still matches after a case points the log
  // somewhere else.
  std::string WriteErrorText() const {
    return "Error writing log to " + text::WithDriveUpper(program.state.logFilePath);
  }
  // A running total: the boxes are not cleared between steps, so a case expects 1, then 3, then 4,
  // not the increase at each step. Text, style and caption must all match; other boxes are passed
  // over.
  int WriteErrors() const {
    int count = 0;
    for (const ShownBox& box : tp.ui.boxes) {
      if (box.text == WriteErrorText() && box.style == 48 && box.caption == "mivex") ++count;
    }
    return count;
  }
};

// States 0 to 2 append and 3 to 5 replace the file, with the same three reasons in the same order.
// The command line's request holds for one start: 2 falls back to 0 and 5 to 3, keeping the append
// or replace choice, while the other states stay as they are.
TEST_F(LogTest, EachLogStateOpensReasonsAndMovesOn) {
  struct Row {
    int16_t logState;
    bool appends;
    const char* reason;
    int16_t after;
  };
  const Row rows[] = {
      {0, true, "interactively", 0},  {1, true, "by script", 1},  {2, true, "by command line", 0},
      {3, false, "interactively", 3}, {4, false, "by script", 4}, {5, false, "by command line", 3},
  };
  for (const Row& row : rows) {
    // Put back for each row, so that the presence of the earlier text tells appending from
    // replacing.
    Write("bin/MIVEXWIN.LOG", "earlier\r\n");
    state().logState = row.logState;
    StartLog();
    std::string start = std::string("Log started:\t1995/03/14\t09:30:05\t") + row.reason + "\r\n";
    EXPECT_EQ(LogText(), (row.appends ? "earlier\r\n" : "") + start) << row.logState;
    EXPECT_EQ(state().logState, row.after) << row.logState;
    EXPECT_TRUE(program.log.file != nullptr);
    // Clearing the box closes the file. Without it the next row would rewrite a file that is still
    // open, and StartLog would not start from a closed log.
    main().chkLog.SetValue(false);
    EXPECT_EQ(program.log.file, nullptr);
  }
  EXPECT_TRUE(ui().boxes.empty());
}

TEST_F(LogTest, StartingWritesNoStopLineAndClearingWritesOneWithAnEmptyLine) {
  StartLog();
  EXPECT_EQ(LogText(), "Log started:\t1995/03/14\t09:30:05\tinteractively\r\n");
  // The clock moves on so that the stop line proves it takes its own time and does not repeat the
  // start time.
  system.now = {1995, 3, 14, 18, 1, 2};
  main().chkLog.SetValue(false);
  EXPECT_EQ(LogText(),
            "Log started:\t1995/03/14\t09:30:05\tinteractively\r\n"
            "Log stopped:\t1995/03/14\t18:01:02\tinteractively\r\n\r\n");
  EXPECT_TRUE(ui().boxes.empty());
}

// The time separator is set to a period and must not appear: the start line reads 1995-03-14 but
// 09:30:05. The detail columns of status lines differ, as they use both separators.
TEST_F(LogTest, StartAndStopUseTheDateSeparatorButAlwaysAColonInTheTime) {
  system.dateSeparator = '-';
  system.timeSeparator = '.';
  StartLog();
  EXPECT_EQ(LogText(), "Log started:\t1995-03-14\t09:30:05\tinteractively\r\n");
  // Called directly, with no check box involved, to show that the reason passed in becomes the
  // last field of the stop line.
  EXPECT_EQ(WriteStopLineAndClose(program, "by script"), ERR_NONE);
  EXPECT_EQ(LogText(),
            "Log started:\t1995-03-14\t09:30:05\tinteractively\r\n"
            "Log stopped:\t1995-03-14\t09:30:05\tby script\r\n\r\n");
  EXPECT_EQ(program.log.file, nullptr);
  // Nothing to stop now: the error is returned and nothing is shown.
  EXPECT_NE(WriteStopLineAndClose(program, "by program"), ERR_NONE);
  EXPECT_TRUE(ui().boxes.empty());
}

// A destination introduced by "to:" shares the source's line and loses its verb; with another verb
// it gets a line of its own. The second call repeats the source, so its "Deleting:" part stands
// alone. With no destination on the line, the source still ends in a tab. Four status calls and
// one plain line thus give six lines.
TEST_F(LogTest, LayoutsOfTheStatusLines) {
  StartLog();
  Status("Copying:", "c:\\data\\report.txt", "to:", "d:\\backup\\report.txt");
  Status("Copying:", "c:\\data\\report.txt", "Deleting:", "c:\\data\\report.txt");
  Status("Reading:", "c:\\data\\sub", "", "");
  Status("Log file:", "c:\\tools\\mivexwin.log", "Script file:", "c:\\windows\\mivexwin.ini");
  WriteLogLine(program, "Executing script:\tnightly");
  EXPECT_EQ(LogLines(),
            (Lines{"Copying:\tc:\\data\\report.txt\td:\\backup\\report.txt",
                   "Deleting:\tc:\\data\\report.txt", "Reading:\tc:\\data\\sub\t",
                   "Log file:\tc:\\tools\\mivexwin.log\t",
                   "Script file:\tc:\\windows\\mivexwin.ini", "Executing script:\tnightly"}));
}

// Source and destination are remembered separately and compared without regard to case. The second
// call has the old source in capitals, so just d:\c\x.txt is written, and the third adds nothing.
// Five calls leave three lines.
TEST_F(LogTest, RepeatsOfEitherPartAreLeftOutWhateverTheirCase) {
  StartLog();
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\b\\x.txt");
  Status("Copying:", "C:\\A\\X.TXT", "to:", "d:\\c\\x.txt");  // same source, new destination
  Status("Copying:", "c:\\a\\x.txt", "to:", "D:\\C\\X.TXT");  // both repeated
  Status("Skipping:", "c:\\a\\y.txt", "", "");
  Status("", "", "", "");  // an empty verb writes nothing
  EXPECT_EQ(LogLines(), (Lines{"Copying:\tc:\\a\\x.txt\td:\\b\\x.txt", "d:\\c\\x.txt",
                               "Skipping:\tc:\\a\\y.txt\t"}));
}

TEST_F(LogTest, NothingIsWrittenWhileTheBoxIsClear) {
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\b\\x.txt");
  WriteLogLine(program, "PRINT text");
  EXPECT_FALSE(Exists("bin/MIVEXWIN.LOG"));
  EXPECT_TRUE(ui().boxes.empty());
  // The memories were not touched, so the same line is written once logging starts.
  StartLog();
  // Called without Status because the labels still hold the texts from before the log was opened.
  LogStatusLines(program);
  EXPECT_EQ(LogLines(), (Lines{"Copying:\tc:\\a\\x.txt\td:\\b\\x.txt"}));
}

// The size is right-aligned in ten places: 1234 gets six spaces before it, 512 seven. A directory
// counts as 0 bytes. Details follow the source part, so the closing "Deleting:" has none, nor has
// "Creating:", whose directory is not on the disk here. Where there is no destination, two tabs
// stand before the size, leaving that column empty.
TEST_F(LogTest, DetailsGiveSizeDateAndTimeOfTheSourceFile) {
  Write("c/DATA/REPORT.TXT", std::string(1234, 'r'), Utc(1995, 3, 12, 17, 2, 44));
  Write("c/DATA/REPORT.TMP", std::string(512, 't'), Utc(1995, 2, 1, 8, 0, 0));
  tp.tree.MakeDir("c/DATA/SUB");
  tp.tree.SetTime("c/DATA/SUB", Utc(1994, 12, 31, 23, 59, 58));
  tp.tree.MakeDir("d/BACKUP");
  state().logDetails = true;
  StartLog();
  Status("Copying:", "c:\\data\\report.txt", "to:", "d:\\backup\\report.txt");
  Status("Ignoring:", "c:\\data\\report.tmp", "", "");
  Status("Creating:", "d:\\backup\\sub", "", "");
  Status("Reading:", "c:\\data\\sub", "", "");
  Status("Reading:", "c:\\data\\sub", "Deleting:", "c:\\data\\report.tmp");
  EXPECT_EQ(LogLines(),
            (Lines{"Copying:\tc:\\data\\report.txt\td:\\backup\\report.txt\t      1234 "
                   "bytes\t1995/03/12\t17:02:44",
                   "Ignoring:\tc:\\data\\report.tmp\t\t       512 bytes\t1995/02/01\t08:00:00",
                   "Creating:\td:\\backup\\sub\t",
                   "Reading:\tc:\\data\\sub\t\t         0 bytes\t1994/12/31\t23:59:58",
                   "Deleting:\tc:\\data\\report.tmp"}));
}

TEST_F(LogTest, DetailsUseTheRegionalSeparatorsAndAWideSizeInFull) {
  Write("c/HUGE.DAT", "");
  // Gives the file its length without writing the data. 12345678901 is beyond 32 bits and has
  // eleven digits, one more than the column, so the column must grow and not cut the number.
  ASSERT_EQ(truncate(tp.tree.Path("c/HUGE.DAT").c_str(), 12345678901LL), 0);
  // Set after truncate, which changes the modification time itself.
  tp.tree.SetTime("c/HUGE.DAT", Utc(2001, 9, 8, 7, 6, 5));
  system.dateSeparator = '.';
  system.timeSeparator = '-';
  state().logDetails = true;
  StartLog();
  Status("Skipping:", "c:\\huge.dat", "", "");
  EXPECT_EQ(LogLines(),
            (Lines{"Skipping:\tc:\\huge.dat\t\t12345678901 bytes\t2001.09.08\t07-06-05"}));
}

// Details belong to the source part, so when a repeated source is left out its size and date go
// with it, and the second line is the bare destination.
TEST_F(LogTest, ASuppressedSourcePartLeavesTheDestinationWithoutDetails) {
  Write("c/A/X.TXT", "x", Utc(2000, 1, 1, 0, 0, 0));
  state().logDetails = true;
  StartLog();
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\b\\x.txt");
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\c\\x.txt");
  EXPECT_EQ(LogLines(), (Lines{"Copying:\tc:\\a\\x.txt\td:\\b\\x.txt\t         1 "
                               "bytes\t2000/01/01\t00:00:00",
                               "d:\\c\\x.txt"}));
}

// The directory of the log path does not exist, so opening fails. The count runs 1 for the start,
// 3 after a line of two parts and 4 after the plain line. The check box stays set throughout,
// which is why later lines are reported too.
TEST_F(LogTest, AnUnopenableLogWarnsOnceAtTheStartAndOnEveryLineAfter) {
  state().logFilePath = tp.tree.Path("missing/dir/MIVEXWIN.LOG");
  StartLog();
  EXPECT_EQ(WriteErrors(), 1);
  EXPECT_TRUE(main().chkLog.value());
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\b\\x.txt");  // two parts, two messages
  EXPECT_EQ(WriteErrors(), 3);
  WriteLogLine(program, "Operation cancelled by user");
  EXPECT_EQ(WriteErrors(), 4);
  main().chkLog.SetValue(false);  // clearing shows nothing
  EXPECT_EQ(WriteErrors(), 4);
}

TEST_F(LogTest, AWriteErrorRepeatsWhileItLastsAndTheFileStaysOpen) {
  StartLog();
  // The last argument limits the failure to two writes. The third line then succeeds without a new
  // StartLog, and the two lost lines are not written afterwards.
  tp.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL, {}, 2);
  Status("Skipping:", "c:\\a\\1.txt", "", "");
  Status("Skipping:", "c:\\a\\2.txt", "", "");
  EXPECT_EQ(WriteErrors(), 2);
  Status("Skipping:", "c:\\a\\3.txt", "", "");
  EXPECT_EQ(WriteErrors(), 2);
  EXPECT_EQ(LogLines(), (Lines{"Skipping:\tc:\\a\\3.txt\t"}));
}

TEST_F(LogTest, ATransferGoesOnWhenTheLogCannotBeWritten) {
  Write("c/SRC/A.TXT", "a");
  Write("c/SRC/B.TXT", "b");
  tp.tree.MakeDir("d/DST");
  StartLog();
  // No count is given here, so the failure lasts for the whole run.
  tp.fs.Fail(FsOperation::kTextWrite, ERR_DEVICE_IO);
  main().chkSubdirs.SetValue(false);
  Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\DST\\");
  EXPECT_EQ(Read("d/DST/A.TXT"), "a");
  EXPECT_EQ(Read("d/DST/B.TXT"), "b");
  // Two files copied, with a source and a destination part reported for each.
  EXPECT_EQ(WriteErrors(), 4);
  EXPECT_EQ(state().appState, APP_STATE_COPY);
}

// While work runs, status lines wait to be written together, but never past a second,
// 64 KiB, another line, or anything the user is shown; and the idle status goes out.
TEST_F(LogTest, StatusLinesAreGatheredWhileWorkRunsAndWrittenBeforeTheUserSeesAnything) {
  StartLog();
  // The copy state turns gathering on; after the two calls below, the file must still show
  // nothing.
  state().appState = APP_STATE_COPY;
  Status("Skipping:", "c:\\a\\1.txt", "", "");
  Status("Skipping:", "c:\\a\\2.txt", "", "");
  EXPECT_EQ(LogLines(), Lines{});
  // Reaching the full second is enough, but it takes the next status line to notice it: that call
  // writes all three lines together.
  system.milliseconds += 1000;
  Status("Skipping:", "c:\\a\\3.txt", "", "");
  EXPECT_EQ(LogLines().size(), 3u);

  Status("Skipping:", "c:\\a\\4.txt", "", "");
  // The line about file 4 must be in the file by the time the box is up, so that the log agrees
  // with what the user has seen.
  program.ui.MessageBox("Paused...", MB_OK, "mivex");
  EXPECT_EQ(LogLines().back(), "Skipping:\tc:\\a\\4.txt\t");
  Status("Skipping:", "c:\\a\\5.txt", "", "");
  WriteLogLine(program, "Operation cancelled by user");
  // Five skipped files and the plain line. Index 4 below shows that the gathered line went out
  // ahead of the plain one, keeping the order of events.
  EXPECT_EQ(LogLines().size(), 6u);
  EXPECT_EQ(LogLines()[4], "Skipping:\tc:\\a\\5.txt\t");

  const std::string longName(200, 'x');
  // The clock stands still here, so size alone can end the wait. A line takes 217 to 219 bytes
  // with its tabs and line end, so 64 KiB fills after about 300 lines; 400 is the bound that stops
  // an endless loop.
  for (int n = 0; LogLines().size() == 6u; ++n) {
    ASSERT_LT(n, 400) << "64 KiB gathered and not written";
    Status("Skipping:", "c:\\" + longName + std::to_string(n), "", "");
  }
  Status("Skipping:", "c:\\last.txt", "", "");
  state().appState = APP_STATE_IDLE;
  Status("Log file:", "c:\\mivexwin.log", "Script file:", "c:\\mivexwin.ini");
  Lines lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  // The idle status adds two lines of its own, so the line gathered before it must be third from
  // the end.
  EXPECT_EQ(lines[lines.size() - 3], "Skipping:\tc:\\last.txt\t");
  EXPECT_EQ(lines.back(), "Script file:\tc:\\mivexwin.ini");
  EXPECT_EQ(WriteErrors(), 0);
}

// One failed write of gathered lines: one report for each part it held (a copy's line
// has two), as if each had been written alone; the lines after it are written.
TEST_F(LogTest, AFailedWriteOfGatheredLinesIsReportedForEachLine) {
  StartLog();
  state().appState = APP_STATE_COPY;
  tp.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL, {}, 1);
  Status("Copying:", "c:\\a\\x.txt", "to:", "d:\\b\\x.txt");
  Status("Skipping:", "c:\\a\\y.txt", "", "");
  // Nothing has been tried yet, so there is nothing to report until FlushLog.
  EXPECT_EQ(WriteErrors(), 0);
  FlushLog(program);
  // Two parts for the copy and one for the skipped file, though a single write failed.
  EXPECT_EQ(WriteErrors(), 3);
  EXPECT_TRUE(program.outcome.errorReported);
  Status("Skipping:", "c:\\a\\z.txt", "", "");
  // Stopping writes the gathered line for z.txt before the stop line. The lines lost earlier do
  // not come back, and the last, empty entry is the blank line after the stop line.
  EXPECT_EQ(WriteStopLineAndClose(program, "by program"), ERR_NONE);
  EXPECT_EQ(WriteErrors(), 3);
  EXPECT_EQ(LogLines(), (Lines{"Skipping:\tc:\\a\\z.txt\t",
                               "Log stopped:\t1995/03/14\t09:30:05\tby program", ""}));
}

// The log is not started here: painting goes with the status call, not with the file. The first
// call paints, the ones at 0 and 19 milliseconds do not, and the one at 20 does.
TEST_F(LogTest, LabelsArePaintedAtMostEvery20MillisecondsWhileWorkRuns) {
  int repaints = 0;
  main().lblSourceFile.onView = [&](ControlChange change) {
    if (change == ControlChange::kRepaint) ++repaints;
  };
  state().appState = APP_STATE_COPY;
  Status("Copying:", "c:\\a\\1.txt", "to:", "d:\\1.txt");
  Status("Copying:", "c:\\a\\2.txt", "to:", "d:\\2.txt");
  system.milliseconds += 19;
  Status("Copying:", "c:\\a\\3.txt", "to:", "d:\\3.txt");
  EXPECT_EQ(repaints, 1);
  system.milliseconds += 1;
  Status("Copying:", "c:\\a\\4.txt", "to:", "d:\\4.txt");
  EXPECT_EQ(repaints, 2);
  // A large copy is painted before it starts, however soon after the last paint.
  FileInfo big;
  // 1048576 bytes, handed over as what the caller already knows of the file, so no such file has
  // to exist.
  big.length = 1 << 20;
  Status("Copying:", "c:\\a\\big.dat", "to:", "d:\\big.dat", &big);
  EXPECT_EQ(repaints, 3);
  Status("Copying:", "c:\\a\\5.txt", "to:", "d:\\5.txt");
  EXPECT_EQ(repaints, 3);
  // The idle status is always painted.
  state().appState = APP_STATE_IDLE;
  Status("Log file:", "c:\\mivexwin.log", "Script file:", "c:\\mivexwin.ini");
  EXPECT_EQ(repaints, 4);
  // Captions change whether or not a paint follows, so the label holds the latest text.
  EXPECT_EQ(main().lblSourceFile.caption(), "c:\\mivexwin.log");
}

}  // namespace
}  // namespace mivex::testing
