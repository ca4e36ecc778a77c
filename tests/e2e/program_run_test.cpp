// The built program run end to end in console mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_child.h"

namespace mivex {
namespace {

using testing::Binary;
using testing::Child;
using testing::Finished;
using testing::ProgramRun;

// Shared by several tests, which rely on its name in exact letter case, on TMP being left out and
// on TERMINATE, which closes the log with "by termination command". A script that ends with
// SCRIPTEND closes it with "by program" instead.
constexpr char kNightly[] =
    "; copies the day's work to the backup disk\r\n"
    "script=Nightly backup\r\n"
    "VOLUME=D:BACKUP1\r\n"
    "SUBDIRS=Y\r\n"
    "UPDATE=N\r\n"
    "SKIPTYPES=TMP\r\n"
    "COPY C:\\DATA\\*.* D:\\BACKUP\r\n"
    "TERMINATE\r\n";

TEST_F(ProgramRun, NightlyBackupStartedByAutoexecCopiesTheTreeAndTerminates) {
  WriteScripts(kNightly);
  // These files give the figures in the summary: "report" and "sales" are 6 + 5 = 11 bytes in two
  // copies, and SCRATCH.TMP is the one ignored.
  tree.Write("c/DATA/REPORT.DOC", "report");
  tree.Write("c/DATA/SCRATCH.TMP", "scratch");
  tree.Write("c/DATA/2024/MAY/SALES.XLS", "sales");
  tree.MakeDir("d/BACKUP");

  Finished run = Run({"--console", "Log=y", "LogFile=C:\\NIGHTLY.LOG", "Autoexec=Nightly backup"});

  EXPECT_EQ(run.status, 0) << run.err;
  // Nothing but the run's summary: no box was shown.
  EXPECT_TRUE(run.err.starts_with(
      "Summary: copied 2, skipped 0, ignored 1, deleted 0, errors 0, bytes 11, time 0:00:0"))
      << run.err;
  // The summary is the only line. The expected text above stops before the last digit of the
  // seconds, so any run under ten seconds matches.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(tree.Read("d/BACKUP/REPORT.DOC"), "report");
  EXPECT_EQ(tree.Read("d/BACKUP/2024/MAY/SALES.XLS"), "sales");
  EXPECT_FALSE(tree.Exists("d/BACKUP/SCRATCH.TMP"));
  std::string log = tree.Read("c/NIGHTLY.LOG");
  std::vector<std::string> lines = testing::CrLfLines(log);
  // Fatal, because front() on an empty list would be undefined.
  ASSERT_GE(lines.size(), 3u) << log;
  EXPECT_TRUE(lines.front().starts_with("Log started:\t")) << log;
  EXPECT_TRUE(lines.front().ends_with("\tby command line")) << log;
  EXPECT_NE(log.find("Executing script:\tNightly backup\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Copying:\t"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\tby termination command\r\n\r\n")) << log;
  EXPECT_EQ(log.find("by program"), std::string::npos) << log;
}

// On a disk where case matters, README.md and readme.md are two files: the box, the
// status rows and the log name each as it is, and non-ASCII letters are never touched.
TEST_F(ProgramRun, NamesAreShownAndLoggedInTheCaseTheyHaveOnDisk) {
  WriteScripts("script=Names\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n");
  tree.Write("c/DATA/Größe und Ümlaute/README.md", "upper");
  // Differs from the file above only in case, and is empty. The program asks about an empty file;
  // with no answer given it is left out, which later shows as a Skipping line and not as a copy.
  tree.Write("c/DATA/Größe und Ümlaute/readme.md", "");  // asked about, and left
  // Much newer than the Notes.TXT on the backup disk, so that the file is replaced and the test
  // can see which spelling of the name survives.
  tree.Write("c/DATA/notes.txt", "new", 2000000000);
  // Found under another case: replaced, and named, as they are on the backup disk.
  tree.Write("d/BACKUP/Notes.TXT", "old", 1000000000);
  // Differs from the source directory only in the ASCII letter g, so the tree must go into this
  // directory and not into a second one beside it.
  tree.MakeDir("d/BACKUP/größe und Ümlaute");
  // The command line names this file as LOGS\RUN.LOG. The log has to go into the existing file,
  // under the name it has on disk.
  tree.Write("c/Logs/Run.log", "");

  Finished run = Run({"--console", "LogFile=C:\\LOGS\\RUN.LOG", "Log=y", "Autoexec=Names"});

  EXPECT_NE(run.err.find("File C:\\DATA\\Größe und Ümlaute\\readme.md\n is zero bytes long."),
            std::string::npos)
      << run.err;
  // One entry for each pair of spellings: a second directory or a second notes.txt would make the
  // list longer.
  EXPECT_EQ(tree.List("d/BACKUP"), (std::vector<std::string>{"Notes.TXT", "größe und Ümlaute",
                                                             "größe und Ümlaute/README.md"}));
  EXPECT_EQ(tree.Read("d/BACKUP/Notes.TXT"), "new");
  const std::string log = tree.Read("c/Logs/Run.log");
  for (const char* line : {
           "Log file:\tc:\\Logs\\Run.log\t",
           "Copying:\tc:\\DATA\\notes.txt\td:\\BACKUP\\Notes.TXT",
           "Reading:\tc:\\DATA\\Größe und Ümlaute\t",
           "Copying:\tc:\\DATA\\Größe und Ümlaute\\README.md\t"
           "d:\\BACKUP\\größe und Ümlaute\\README.md",
           "Skipping:\tc:\\DATA\\Größe und Ümlaute\\readme.md\t",
       }) {
    EXPECT_NE(log.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(ProgramRun, LogFromTheCommandLineAppendsOrWithCreateNewLogRecreates) {
  WriteScripts("script=Idle\r\nSCRIPTEND\r\n");
  for (bool createNew : {false, true}) {
    SCOPED_TRACE(createNew ? "CreateNewLog" : "append");
    // Written again in each round, so that both start from a log with exactly one old line.
    tree.Write("c/RUN.LOG", "an older run\r\n");
    std::vector<std::string> arguments = {"--console", "LogFile=C:\\RUN.LOG", "Log=y",
                                          "Autoexec=Idle"};
    if (createNew) arguments.push_back("CreateNewLog");

    Finished run = Run(arguments);

    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = testing::CrLfLines(tree.Read("c/RUN.LOG"));
    // Appending must leave the old line first. With it taken off, both rounds have to show the
    // same six lines; a log that CreateNewLog failed to empty would have seven.
    if (!createNew) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "an older run");
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 6u) << tree.Read("c/RUN.LOG");
    EXPECT_TRUE(lines[0].starts_with("Log started:\t") && lines[0].ends_with("\tby command line"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Log file:\t")) << lines[1];
    EXPECT_NE(lines[1].find("c:\\RUN.LOG"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("Script file:\t")) << lines[2];
    EXPECT_EQ(lines[3], "Executing script:\tIdle");
    EXPECT_TRUE(lines[4].starts_with("Log stopped:\t") && lines[4].ends_with("\tby program"))
        << lines[4];
    EXPECT_EQ(lines[5], "");
  }
}

TEST_F(ProgramRun, LogWithoutLogFileIsInTheProgramsDirectory) {
  WriteScripts("script=Idle\r\nSCRIPTEND\r\n");
  tree.MakeDir("bin");
  std::string copy = tree.Path("bin/mivex");
  // The default log is written beside the program, so a copy is run from inside the tree and the
  // log lands there instead of in the build directory.
  std::filesystem::copy_file(Binary(), copy);
  chmod(copy.c_str(), 0755);

  Finished run = Start({"--console", "Log=y", "Autoexec=Idle"}, false, copy)->Wait();

  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(tree.Exists("bin/MIVEXWIN.LOG"));
  std::vector<std::string> lines = testing::CrLfLines(tree.Read("bin/MIVEXWIN.LOG"));
  ASSERT_EQ(lines.size(), 6u) << tree.Read("bin/MIVEXWIN.LOG");
  EXPECT_TRUE(lines[0].ends_with("\tby command line")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Log file:\t")) << lines[1];
  // The name is logged as a plain path with forward slashes, not under a drive letter as in the
  // tests that give LogFile.
  EXPECT_TRUE(lines[1].ends_with("/bin/MIVEXWIN.LOG\t")) << lines[1];
}

TEST_F(ProgramRun, StartUpScriptMissingOrInAnotherLetterCaseIsReported) {
  WriteScripts(kNightly);
  tree.Write("c/DATA/REPORT.DOC", "report");
  tree.MakeDir("d/BACKUP");
  // The first name differs from the script's only in case, the second does not exist. Script names
  // must match exactly, unlike file names, which are found under another case.
  for (const char* name : {"nightly backup", "Weekly"}) {
    SCOPED_TRACE(name);
    Finished run = Run(
        {"--console", "Log=y", "LogFile=C:\\RUN.LOG", std::string("Autoexec=\"") + name + "\""});

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(std::string("Script ") + name +
                           " not found.\nScript execution has been abandoned.\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(tree.Exists("d/BACKUP/REPORT.DOC"));
    // Both rounds append to the same log, so the missing "Executing script:" holds for the two of
    // them together.
    std::string log = tree.Read("c/RUN.LOG");
    EXPECT_EQ(log.find("Executing script:"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\tby program\r\n\r\n")) << log;
  }
}

TEST_F(ProgramRun, ScriptErrorGivesExitStatusOneAlsoWithoutConsoleOption) {
  WriteScripts("script=Broken\r\nFROBNICATE=1\r\nSCRIPTEND\r\n");
  // No display in the environment: console mode without asking for it.
  Finished run = Run({"Autoexec=\"Broken\""});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Unknown command encountered in the script.\n"
                         "Script execution has been abandoned."),
            std::string::npos)
      << run.err;
}

TEST_F(ProgramRun, SecondInstanceIsRefusedAndLeavesTheFirstAlone) {
  WriteScripts("script=Wait\r\nPAUSE\r\nTERMINATE\r\n");
  std::unique_ptr<Child> first =
      Start({"--console", "Log=y", "LogFile=C:\\FIRST.LOG", "Autoexec=\"Wait\""}, true);
  // Once the box shows, the first instance is certainly running and writes nothing more to its log
  // until it is answered, so the snapshot taken next stays valid.
  ASSERT_TRUE(first->ReadErrorUntil("Paused...")) << first->err();
  std::string logBefore = tree.Read("c/FIRST.LOG");

  // The same log file with CreateNewLog: if the second instance opened its log before noticing the
  // first, the first one's log would be emptied.
  Finished second =
      Run({"--console", "Log=y", "LogFile=C:\\FIRST.LOG", "CreateNewLog", "Autoexec=\"Wait\""});

  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_NE(second.err.find("Only one copy of this application may be run at a time. Please "
                            "context switch to the original instance of mivex and work from "
                            "there."),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.err.find("Paused..."), std::string::npos) << second.err;
  EXPECT_EQ(tree.Read("c/FIRST.LOG"), logBefore);

  // Answers OK in the first instance, which must then finish as if nothing had happened.
  first->Write("o\n");
  Finished done = first->Wait();
  EXPECT_EQ(done.status, 0) << done.err;
  std::string log = tree.Read("c/FIRST.LOG");
  // The log has only grown since the snapshot.
  EXPECT_TRUE(log.starts_with(logBefore));
  EXPECT_TRUE(log.ends_with("\tby termination command\r\n\r\n")) << log;
}

TEST_F(ProgramRun, CtrlCCancelsAnEndlessScript) {
  // The script names these directories as its sources, so they must exist, or the loop would end
  // with an error before the signal.
  tree.MakeDir("c/A");
  tree.MakeDir("c/B");
  // The program started by SHELL writes into a pipe the test reads: once it shows,
  // the loop has begun.
  testing::Fifo started(tree.Path("started"));
  WriteScripts(
      "script=Endless\r\n"
      "SHELL=/bin/sh -c \"echo loop-begins > " +
      started.path() +
      "\"\r\n"
      "LABEL=again\r\n"
      "SOURCE=C:\\A\r\n"
      "SOURCE=C:\\B\r\n"
      "GOTO=again\r\n");
  std::unique_ptr<Child> run =
      Start({"--console", "Log=y", "LogFile=C:\\LOOP.LOG", "Autoexec=\"Endless\""});
  // Blocks until the shell started by the script has written its line, so the signal cannot arrive
  // before the script runs.
  ASSERT_EQ(started.ReadLine(), "loop-begins\n") << run->err();

  run->Signal(SIGINT);
  Finished done = run->Wait();

  // Status 2 stands for a cancelled run, apart from 1 for a script error and 3 for a refused
  // second instance.
  EXPECT_EQ(done.status, 2) << done.err;
  std::string log = tree.Read("c/LOOP.LOG");
  // The line breaks on both sides make sure that the message stands on a line of its own.
  EXPECT_NE(log.find("\r\nOperation cancelled by user\r\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\tby program\r\n\r\n")) << log;
}

TEST_F(ProgramRun, CtrlCAtAnOkBoxCancelsTheRunAfterIt) {
  // LOGSTART opens the log from within the script, so the command line gives only the file's name
  // and no Log=y.
  WriteScripts("script=Wait\r\nLOGSTART\r\nPAUSE\r\nPRINT=after the pause\r\nTERMINATE\r\n");
  std::unique_ptr<Child> run =
      Start({"--console", "LogFile=C:\\WAIT.LOG", "Autoexec=\"Wait\""}, true);
  // The signal must find the box open; sent earlier, it would cancel the script before PAUSE and
  // test something else.
  ASSERT_TRUE(run->ReadErrorUntil("Paused...")) << run->err();

  // The box has no Cancel of its own: it takes OK, and the interrupt presses the
  // main window's Cancel, so nothing after the pause runs.
  run->Signal(SIGINT);
  Finished done = run->Wait();

  EXPECT_EQ(done.status, 2) << done.err;
  std::string log = tree.Read("c/WAIT.LOG");
  EXPECT_NE(log.find("\r\nOperation cancelled by user\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("after the pause"), std::string::npos) << log;
}

TEST_F(ProgramRun, WithADisplayTheWindowsRunTheStartUpScriptToItsEnd) {
  WriteScripts(kNightly);
  tree.Write("c/DATA/REPORT.DOC", "report");
  tree.MakeDir("d/BACKUP");
  std::vector<std::string> env = Environment();
  // A display in the environment, with no --console, is what makes the program choose its windows.
  // Qt's offscreen platform needs no display server, so this name is not connected to.
  env.push_back("DISPLAY=:mivex-test");
  env.push_back("QT_QPA_PLATFORM=offscreen");

  Finished run = Child(Binary(), {"Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Nightly backup"}, env,
                       tree.Path("c"), false)
                     .Wait();

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree.Read("d/BACKUP/REPORT.DOC"), "report");
  // TERMINATE must end the program in its windows too; otherwise Wait would have nothing to wait
  // for but an open main window.
  EXPECT_TRUE(tree.Read("c/RUN.LOG").ends_with("\tby termination command\r\n\r\n"));
}

TEST_F(ProgramRun, HelpVersionAndUnknownOptions) {
  Finished help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--console", "--version", "Autoexec=", "LogFile=", "MIVEX_DRIVES"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }

  Finished version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("mivex 2.22\n")) << version.out;
  EXPECT_NE(version.out.find("GPL-3.0-or-later"), std::string::npos) << version.out;

  Finished unknown = Run({"--frobnicate", "Log=y"});
  // 64 is EX_USAGE of sysexits.h, distinct from the statuses of a run that has started.
  EXPECT_EQ(unknown.status, 64);
  EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;
  // Two lines that point to the help, not the whole help.
  EXPECT_NE(unknown.err.find("Try 'mivex --help' for more information.\n"), std::string::npos)
      << unknown.err;
  EXPECT_EQ(unknown.err.find("Usage:"), std::string::npos) << unknown.err;
  // The complaint goes to standard error alone, so a program reading the output gets nothing it
  // could mistake for a result.
  EXPECT_EQ(unknown.out, "");
}

}  // namespace
}  // namespace mivex
