// How far an operation is, and what a run did: the count ahead of the walk, the figures
// of the status line and the caption, the summary line.
#include "core/engine/job_progress.h"

#include <gtest/gtest.h>

#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/models/main/main_window_behaviour.h"
#include "platform/posix/posix_file_system.h"
#include "tests/engine/engine_fixture.h"

namespace mivex {
namespace {

using testing::EngineTest;

class JobProgressTest : public EngineTest {
 protected:
  // The count's own file system, as the program has one.
  std::unique_ptr<FileSystem> countFs = MakePosixFileSystem(tp.drives);
};

TEST_F(JobProgressTest, CountsWhatTheWalkCanCopyButNotIgnoredFilesDirectoriesOrTheDestination) {
  Write("c/SRC/A.DOC", "12345");
  Write("c/SRC/B.TXT", "not matched");
  Write("c/SRC/SUB/C.DOC", "123");
  Write("c/SRC/SUB/DEEP/D.DOC", "1");
  Write("c/SRC/SKIPPED/E.DOC", "lots of bytes");
  Write("c/SRC/OUT/F.DOC", "the destination's own");
  Write("c/SRC/SUB/JUNK.TMP", "temporary");
  Write("c/SRC/SUB/OLD.DOC", "a file the script ignores");
  SharedState rules;
  BuildSkipLists(rules, "", "OLD.DOC", "C:\\SRC\\SKIPPED");
  struct Case {
    const char* pattern;
    bool subdirs;
    bool skipTempFiles;
    int64_t files;
    int64_t bytes;
  };
  for (Case c : {Case{"*.DOC", true, true, 3, 9}, Case{"*.DOC", false, true, 1, 5},
                 Case{"*.*", true, true, 4, 20}, Case{"*.*", true, false, 5, 29}}) {
    SCOPED_TRACE(std::string(c.pattern) + (c.subdirs ? " subdirs" : "") +
                 (c.skipTempFiles ? " skip" : ""));
    JobCount count;
    count.Start(*countFs, "C:\\SRC\\", c.pattern, c.subdirs, rules, c.skipTempFiles,
                "C:\\SRC\\OUT\\");
    count.Wait();
    EXPECT_TRUE(count.done());
    EXPECT_EQ(count.files(), c.files);
    EXPECT_EQ(count.bytes(), c.bytes);
  }
  JobCount stopped;
  stopped.Start(*countFs, "C:\\SRC\\", "*.*", true, rules, true, "");
  stopped.Stop();
  // Stopped before or after its end: never taken for a finished count it is not.
  EXPECT_TRUE(!stopped.done() || stopped.files() == 4);
}

// A tree deeper than a host path can name: counted as far as paths go, to its end.
TEST_F(JobProgressTest, ACountOfATreeDeeperThanAPathCanNameEnds) {
  tp.tree.MakeDeepChain("c/SRC", 2100);
  JobCount count;
  count.Start(*countFs, "C:\\SRC\\", "*.*", true, SharedState(), true, "");
  count.Wait();
  EXPECT_TRUE(count.done());
  EXPECT_EQ(count.files(), 5);  // levels 1, 500, 1000, 1500 and 2000; 2100 is too deep
}

TEST_F(JobProgressTest, TextMarksGrowingTotalsThenTellsRateAndTimeLeft) {
  Write("c/SRC/A.BIN", std::string(3 << 20, 'a'));
  Write("c/SRC/B.BIN", std::string(1 << 20, 'b'));
  program.countFs = countFs.get();
  main().txtFilespec.SetText("*.*");
  {
    JobProgressScope scope(program, {"C:\\SRC\\", "D:\\", JobOptionsOf(main())});
    EXPECT_EQ(program.progress.filesDone, 0);
    program.progress.count.Wait();
    // What the walk has dealt with, as if it had taken two seconds for 2 MiB.
    system.milliseconds += 2000;
    program.progress.filesDone = 1;
    program.progress.bytesDone = 2 << 20;
    EXPECT_EQ(JobProgressText(program), "1/2 files  2.0/4.0 MiB  1.0 MiB/s  0:02 left");
    EXPECT_EQ(JobPercent(program), 50);
    // Half of the large file is copied: the caption moves on while it is.
    system.milliseconds += 1000;
    NoteJobPiece(program, 1 << 20);
    EXPECT_EQ(JobPercent(program), 75);
    EXPECT_EQ(main().caption(), "mivex - 75%");
  }
  EXPECT_EQ(JobProgressText(program), "");  // no operation runs
  EXPECT_EQ(JobPercent(program), -1);

  // Without a count only what is done is told.
  program.countFs = nullptr;
  JobProgressScope scope(program, {"C:\\SRC\\", "D:\\", JobOptionsOf(main())});
  NoteJobFile(program, 1536);
  NoteJobFile(program, 1536);
  EXPECT_EQ(JobProgressText(program), "2 files  3.0 KiB");
}

TEST_F(JobProgressTest, TheSummaryOfAMoveCountsEachKindAndTheCaptionShowsIt) {
  Write("c/SRC/NEW.TXT", "new", 1'700'000'000);
  Write("c/SRC/SAME.TXT", "same", 1'600'000'000);
  Write("d/DST/SAME.TXT", "same", 1'600'000'000);
  Write("c/SRC/JUNK.TMP", "junk");
  std::vector<std::string> told;
  program.onRunSummary = [&told](const std::string& line) { told.push_back(line); };
  program.countFs = countFs.get();
  ASSERT_EQ(main().dirSource.SetPath("C:\\SRC"), ERR_NONE);
  ASSERT_EQ(main().dirDest.SetPath("D:\\DST"), ERR_NONE);
  system.milliseconds = 5000;

  OnMoveClick(program);

  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "Summary: copied 1, skipped 1, ignored 1, deleted 2, errors 0, bytes 3, time 0:00:00");
  EXPECT_EQ(main().caption(),
            "mivex - copied 1, skipped 1, ignored 1, deleted 2, errors 0, bytes 3, time 0:00:00");

  // A run that fails counts its error; a dry run says that it was one.
  Write("c/SRC/MORE.TXT", "more", 1'700'000'000);
  tp.fs.Fail(FsOperation::kCopyFile, ERR_DISK_FULL);
  program.mode.dryRun = true;
  OnCopyClick(program);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[1].starts_with("Summary: copied 0, skipped 0, ignored 1, deleted 0, errors 1,"))
      << told[1];
  EXPECT_TRUE(told[1].ends_with(" (dry run)")) << told[1];
}

TEST(RunSummaryText, TellsTimeInHoursMinutesAndSeconds) {
  RunSummary summary;
  summary.copied = 12;
  summary.bytes = 1'234'567;
  EXPECT_EQ(RunSummaryText(summary, 3'723'999, false),
            "Summary: copied 12, skipped 0, ignored 0, deleted 0, errors 0, bytes 1234567, "
            "time 1:02:03");
}

TEST(ClockText, HoursOnlyWhereAskedOrAny) {
  struct Case {
    int64_t seconds;
    std::string always, whenAny;
  } cases[] = {
      {0, "0:00:00", "0:00"},       {59, "0:00:59", "0:59"},
      {61, "0:01:01", "1:01"},      {3599, "0:59:59", "59:59"},
      {3600, "1:00:00", "1:00:00"}, {123 * 3600 + 4 * 60 + 5, "123:04:05", "123:04:05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockText(c.seconds, ClockHours::kAlways), c.always) << c.seconds;
    EXPECT_EQ(ClockText(c.seconds, ClockHours::kWhenAny), c.whenAny) << c.seconds;
  }
}

TEST_F(JobProgressTest, TheWindowShowsTheWholeSummaryAndALongRunIsToldToTheDesktop) {
  Write("c/SRC/A.TXT", "a", 1'700'000'000);
  Write("c/SRC/B.TXT", "b", 1'700'000'000);
  ASSERT_EQ(main().dirSource.SetPath("C:\\SRC"), ERR_NONE);
  struct Case {
    int64_t millisecondsPerFile;
    bool cancel;
    std::string summaryEnd;
    std::string notified;  // empty: none
  };
  const Case cases[] = {
      {10, false, "time 0:00:00", ""},
      {3000, false, "0:00:12", "mivex: run finished: Summary: copied 2, "},
      {6000, true, " (cancelled)", "mivex: run cancelled: Summary: copied 0, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millisecondsPerFile);
    // Each run into a directory of its own, so that it copies both files again.
    const std::string out = "OUT" + std::to_string(c.millisecondsPerFile);
    tp.tree.MakeDir("d/" + out);
    ASSERT_EQ(main().dirDest.SetPath("D:\\" + out), ERR_NONE);
    ui().notified.clear();
    ui().onDoEvents = [&] {
      system.milliseconds += c.millisecondsPerFile;
      if (c.cancel && main().cmdCancel.enabled()) main().cmdCancel.Click();
    };
    OnCopyClick(program);
    EXPECT_TRUE(main().lblSummary.caption().starts_with("Summary: copied "));
    EXPECT_TRUE(main().lblSummary.caption().ends_with(c.summaryEnd)) << main().lblSummary.caption();
    if (c.notified.empty()) {
      EXPECT_TRUE(ui().notified.empty());
    } else {
      ASSERT_EQ(ui().notified.size(), 1u);
      EXPECT_TRUE(ui().notified[0].starts_with(c.notified)) << ui().notified[0];
    }
  }
}

}  // namespace
}  // namespace mivex
