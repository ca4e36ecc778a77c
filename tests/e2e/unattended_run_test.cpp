// Unattended runs of the built program in console mode, as cron or a systemd timer
// starts them: signals at an open question and during a transfer, scripts written
// with tabs, whole names, the last line, the exit statuses, --help, and the
// standard streams of programs started by SHELL.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/program_child.h"

namespace mivex {
namespace {

using testing::Child;
using testing::Fifo;
using testing::Finished;
using testing::ProgramRun;

class UnattendedRun : public ProgramRun {
 protected:
  std::string Log() { return tree.Read("c/RUN.LOG"); }

  bool AwaitInLog(const std::string& text) {
    return testing::AwaitInFile(tree.Path("c/RUN.LOG"), text);
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

// The signals systemd, timeout and a closing terminal send: each cancels the run.
const int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

TEST_F(UnattendedRun, ASignalAtAnAskQuestionAnswersNoAndCancelsTheRun) {
  WriteScripts(
      "script=Ask\r\n"
      "ASK=Y\r\n"
      "MOVE C:\\DATA\\*.* D:\\OUT\r\n"
      "PRINT=after the move\r\n"
      "TERMINATE\r\n");
  for (int number : kCancelSignals) {
    SCOPED_TRACE(strsignal(number));
    tree.Write("c/DATA/A.TXT", "a");
    tree.Write("c/DATA/B.TXT", "b");
    tree.MakeDir("d/OUT");
    tree.Write("c/RUN.LOG", "");
    std::unique_ptr<Child> run =
        Start({"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Ask"}, true);
    // The question about the first file waits for its answer.
    ASSERT_TRUE(run->ReadErrorUntil("Copy C:\\DATA\\A.TXT")) << run->err();
    ASSERT_TRUE(run->ReadErrorUntil("Yes*  No  Cancel\n")) << run->err();

    run->Signal(number);
    // The input stays open, as a terminal's does: the signal alone ends the question,
    // whichever of the program's threads the kernel hands it to.
    ASSERT_TRUE(run->ReadErrorUntil("Summary: ")) << run->err();
    Finished done = run->Wait();

    EXPECT_EQ(done.status, 2) << done.err;
    // Nothing copied, nothing deleted, nothing after the cancel asked or run.
    EXPECT_EQ(tree.Read("c/DATA/A.TXT"), "a");
    EXPECT_EQ(tree.Read("c/DATA/B.TXT"), "b");
    EXPECT_FALSE(tree.Exists("d/OUT/A.TXT"));
    EXPECT_FALSE(tree.Exists("d/OUT/B.TXT"));
    EXPECT_FALSE(Contains(done.err, "B.TXT")) << done.err;
    std::string log = Log();
    EXPECT_EQ(Child::Occurrences(log, "\r\nOperation cancelled by user\r\n"), 1) << log;
    EXPECT_FALSE(Contains(log, "after the move")) << log;
    EXPECT_TRUE(log.ends_with("\tby program\r\n\r\n")) << log;
  }
}

TEST_F(UnattendedRun, ASignalAtAPromptIsItsCancel) {
  WriteScripts("script=Ask\r\nPROMPT=Insert disk 2\r\nPRINT=after the prompt\r\nTERMINATE\r\n");
  std::unique_ptr<Child> run =
      Start({"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Ask"}, true);
  ASSERT_TRUE(run->ReadErrorUntil("OK*  Cancel\n")) << run->err();
  run->Signal(SIGTERM);
  Finished done = run->Wait();
  EXPECT_EQ(done.status, 2) << done.err;
  std::string log = Log();
  EXPECT_EQ(Child::Occurrences(log, "\r\nOperation cancelled by user\r\n"), 1) << log;
  EXPECT_FALSE(Contains(log, "after the prompt")) << log;
}

TEST_F(UnattendedRun, ASignalDuringAMoveStopsItWithEveryFileWholeInOnePlaceAtLeast) {
  // Enough files that the move is still going when the signal comes; should it have
  // finished first, the prompt after it takes the signal, and the run ends the same.
  constexpr int kFiles = 3000;
  // Built by appending: GCC 12 at -O3 takes "F" + a number for overlapping copies.
  auto name = [](int i) {
    std::string text = "F";
    text += std::to_string(i);
    text += ".TXT";
    return text;
  };
  auto content = [](int i) { return "content of file " + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) tree.Write("c/DATA/" + name(i), content(i));
  tree.MakeDir("d/OUT");
  WriteScripts(
      "script=Move\r\n"
      "MOVE C:\\DATA\\*.* D:\\OUT\r\n"
      "PROMPT=moved\r\n"
      "PRINT=after the move\r\n"
      "TERMINATE\r\n");
  tree.Write("c/RUN.LOG", "");
  std::unique_ptr<Child> run =
      Start({"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Move"}, true);
  // The log tells when the first file is on its way.
  ASSERT_TRUE(AwaitInLog("Copying:")) << run->err();
  run->Signal(SIGTERM);
  Finished done = run->Wait();

  EXPECT_EQ(done.status, 2) << done.err;
  int moved = 0;
  for (int i = 0; i < kFiles; ++i) {
    bool inSource = tree.Exists("c/DATA/" + name(i));
    bool inDest = tree.Exists("d/OUT/" + name(i));
    ASSERT_TRUE(inSource || inDest) << name(i) << " is lost";
    if (inSource) {
      EXPECT_EQ(tree.Read("c/DATA/" + name(i)), content(i));
    }
    if (inDest) {
      EXPECT_EQ(tree.Read("d/OUT/" + name(i)), content(i));
    }
    if (!inSource) ++moved;
  }
  std::string log = Log();
  EXPECT_EQ(Child::Occurrences(log, "\r\nOperation cancelled by user\r\n"), 1) << log;
  EXPECT_FALSE(Contains(log, "after the move")) << log;
  RecordProperty("moved before the signal", moved);
}

TEST_F(UnattendedRun, TabAlignedCommentsWholeNamesAndTheLastLine) {
  tree.Write("c/DATA/REPORT.DOC", "report");
  tree.Write("c/DATA/OLD.BAK", "old");
  tree.MakeDir("d/OUT");
  // "back" is not "backup", whose MOVE stands first; tabs align the comments; the
  // last command has no line end before the end marker.
  WriteScripts(
      "script=backup\t; moves everything away\r\n"
      "MOVE C:\\DATA\\*.* D:\\OUT\r\n"
      "SCRIPTEND\r\n"
      "script=back\t\t; copies the documents\r\n"
      "SOURCE=C:\\DATA\t; from\r\n"
      "DEST=D:\\OUT\t; to\r\n"
      "GOTO=go\t; over the label that only begins like it\r\n"
      "label=gone\r\n"
      "MOVE C:\\DATA\\*.* D:\\OUT\r\n"
      "label=go\t; here\r\n"
      "SKIPTYPES=BAK\t; no backups\r\n"
      "COPY C:\\DATA\\*.* D:\\OUT\r\n"
      "PRINT=copied\t\r\n"
      "TERMINATE");

  Finished run = Run({"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=back"});

  EXPECT_EQ(run.status, 0) << run.err;
  // No message box: only the run's summary.
  EXPECT_TRUE(run.err.starts_with("Summary: copied 1, ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(tree.Read("c/DATA/REPORT.DOC"), "report");
  EXPECT_EQ(tree.Read("c/DATA/OLD.BAK"), "old");
  EXPECT_EQ(tree.Read("d/OUT/REPORT.DOC"), "report");
  EXPECT_FALSE(tree.Exists("d/OUT/OLD.BAK"));
  std::string log = Log();
  EXPECT_TRUE(Contains(log, "\r\ncopied\r\n")) << log;
  EXPECT_TRUE(log.ends_with("\tby termination command\r\n\r\n")) << log;
}

TEST_F(UnattendedRun, AScriptsFileFromALinuxEditorRunsToItsLastLineAndSaysItLacksTheMarker) {
  tree.Write("c/DATA/REPORT.DOC", "report");
  tree.MakeDir("d/OUT");
  // LF line ends and no end marker, as any editor but mivex's own writes it.
  tree.Write("config/mivex/MIVEXWIN.INI",
             "script=Nightly\nCOPY C:\\DATA\\*.* D:\\OUT\nTERMINATE\n");

  Finished run = Run({"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Nightly"});

  EXPECT_EQ(run.status, 1) << run.err;  // the "was corrupted" message is an error
  EXPECT_TRUE(Contains(run.err, " was corrupted.")) << run.err;
  EXPECT_EQ(tree.Read("d/OUT/REPORT.DOC"), "report");
  EXPECT_TRUE(Log().ends_with("\tby termination command\r\n\r\n")) << Log();
  // Reading it changed nothing on the disk.
  EXPECT_EQ(tree.Read("config/mivex/MIVEXWIN.INI"),
            "script=Nightly\nCOPY C:\\DATA\\*.* D:\\OUT\nTERMINATE\n");
}

TEST_F(UnattendedRun, ExitStatusSaysWhatHappened) {
  WriteScripts(
      "script=Fine\r\nPRINT=fine\r\nSCRIPTEND\r\n"
      "script=Declined\r\nPROMPT=Go on?\r\nSCRIPTEND\r\n"
      "script=Unlogged\r\nLOGSTART\r\nPRINT=nowhere\r\nSCRIPTEND\r\n"
      "script=Typo\r\nPRINT=typo\r\nTERMINTE\r\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    const char* message;  // on standard error
  } cases[] = {
      {{"--console", "Autoexec=Fine"}, "", 0, ""},
      {{"Autoexec=Typo", "--console"}, "", 1, "Syntax error in the script."},
      {{"--console", "Autoexec=Declined"}, "c\n", 2, "Go on?"},
      {{"--console", "LogFile=C:\\NO\\SUCH\\DIR.LOG", "Autoexec=Unlogged"},
       "",
       1,
       "Error writing log to C:\\NO\\SUCH\\DIR.LOG"},
      {{"--console", "Autoexec=Missing"}, "", 1, "Script Missing not found."},
      {{"--console", "Log=y"}, "", 64, "Usage: mivex"},
      {{"Log=y", "--frobnicate"},
       "",
       64,
       "mivex: unrecognized option '--frobnicate'\nTry 'mivex --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::unique_ptr<Child> run = Start(c.arguments, true);
    run->Write(c.input);
    Finished done = run->Wait();
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_TRUE(Contains(done.err, c.message)) << done.err;
    EXPECT_EQ(done.out, "");
  }
}

TEST_F(UnattendedRun, AnUnknownOptionIsAnsweredInTwoLinesWithTheUsageStatus) {
  struct Case {
    std::string argument;
    const char* shown;
  } cases[] = {
      {"--frobnicate", "--frobnicate"},
      {"-q", "-q"},
      {"--x\033[2J", "--x?[2J"},  // nothing that steers the terminal
  };
  for (const Case& c : cases) {
    Finished run = Run({"--console", c.argument, "Autoexec=Fine"});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("mivex: unrecognized option '") + c.shown +
                           "'\nTry 'mivex --help' for more information.\n");
  }
}

TEST_F(UnattendedRun, RelativeFilesAreTakenFromTheWorkingDirectory) {
  // The program runs in C:'s directory.
  tree.Write("c/jobs/nightly.ini",
             "script=Here\r\nPRINT=from the relative file\r\nSCRIPTEND\r\n\a\r\n");
  Finished run = Run(
      {"--console", "ScriptFile=jobs/nightly.ini", "LogFile=run.log", "Log=y", "Autoexec=Here"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(tree.Read("c/run.log"), "\r\nfrom the relative file\r\n"));
}

TEST_F(UnattendedRun, HelpListsEverythingWithinEightyColumns) {
  Finished help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  size_t start = 0;
  for (size_t end = help.out.find('\n'); end != std::string::npos;
       end = help.out.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
    start = end + 1;
  }
  for (const char* part : {"Usage: mivex", "--console", "MIVEX_DRIVES", "Files:", "Exit status:"}) {
    EXPECT_TRUE(Contains(help.out, part)) << part;
  }
  // The short forms, anywhere on the line.
  EXPECT_EQ(Run({"Log=y", "-h"}).out, help.out);
  EXPECT_TRUE(Run({"Log=y", "-V"}).out.starts_with("mivex 2.22\nCopyright"));
}

TEST_F(UnattendedRun, ProgramsStartedByShellHoldNoneOfOurStreams) {
  Fifo done(tree.Path("done"));
  WriteScripts(
      "script=Shell\r\n"
      "SHELL=/bin/sleep 5\r\n"
      "SHELL=/bin/sh -c \"echo child-output && echo child-error >&2 && echo ran > " +
      done.path() +
      "\"\r\n"
      "SCRIPTEND\r\n");
  timespec before, after;
  clock_gettime(CLOCK_MONOTONIC, &before);
  Finished run = Run({"--console", "Autoexec=Shell"});
  clock_gettime(CLOCK_MONOTONIC, &after);

  EXPECT_EQ(run.status, 0) << run.err;
  // Our streams closed when we ended, not when the sleeping child did.
  EXPECT_LT(after.tv_sec - before.tv_sec, 4);
  EXPECT_EQ(done.ReadLine(), "ran\n");
  EXPECT_FALSE(Contains(run.out, "child-output")) << run.out;
  EXPECT_FALSE(Contains(run.err, "child-error")) << run.err;
}

}  // namespace
}  // namespace mivex
