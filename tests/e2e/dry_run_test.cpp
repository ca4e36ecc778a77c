// A dry run of the built program: the same decisions and log rows as the real run that
// follows it, and not a byte, time or entry changed on either drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/write_trace.h"

namespace mivex {
namespace {

using testing::Child;
using testing::DiskKind;
using testing::Finished;
using testing::ProgramRun;
using testing::ScratchDisk;

class DryRun : public ProgramRun {
 protected:
  // Everything a run could change below the two drives: each entry's kind, bits, time
  // and contents.
  std::string Snapshot() const {
    std::string shot;
    for (const char* drive : {"c", "d"}) {
      for (const std::string& entry : tree.List(drive)) {
        std::string relative = std::string(drive) + "/" + entry;
        struct stat status;
        EXPECT_EQ(lstat(tree.Path(relative).c_str(), &status), 0) << relative;
        shot += relative + " " + std::to_string(status.st_mode) + " " +
                std::to_string(status.st_mtim.tv_sec) + "." +
                std::to_string(status.st_mtim.tv_nsec);
        if (S_ISREG(status.st_mode)) shot.append(" ").append(tree.Read(relative));
        if (S_ISLNK(status.st_mode)) shot.append(" -> ").append(tree.LinkText(relative));
        shot += "\n";
      }
    }
    return shot;
  }

  // Runs the script, logging to a new log outside both drives; the log's lines with
  // the clock's fields (start and stop) cut to their first field.
  std::vector<std::string> RunLogged(std::vector<std::string> options, Finished* run) {
    std::vector<std::string> arguments = {"--console"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const char* option : {"Log=y", "CreateNewLog", "Autoexec=\"Backup\""}) {
      arguments.push_back(option);
    }
    arguments.push_back("LogFile=" + tree.Path("logs/run.log"));
    *run = Run(arguments);
    std::vector<std::string> lines = testing::CrLfLines(tree.Read("logs/run.log"));
    for (std::string& line : lines) {
      if (line.starts_with("Log started:") || line.starts_with("Log stopped:")) {
        line = line.substr(0, line.find('\t')) + line.substr(line.rfind('\t'));
      }
    }
    return lines;
  }

  void MakeTrees() {
    tree.MakeDir("logs");
    tree.Write("c/DATA/NEW.DOC", "new", 1'700'000'000);
    tree.Write("c/DATA/NEWER.DOC", "newer", 1'700'000'000);
    tree.Write("d/BACKUP/NEWER.DOC", "older", 1'600'000'000);
    tree.Write("c/DATA/SAME.DOC", "same", 1'650'000'000);
    tree.Write("d/BACKUP/SAME.DOC", "same", 1'650'000'000);
    tree.Write("c/DATA/SCRATCH.TMP", "scratch");
    tree.Write("c/DATA/2024/MAY/SALES.XLS", "sales", 1'700'000'000);
    tree.Write("c/DATA/2024/JUNE.XLS", "june", 1'700'000'000);
    tree.Write("c/DATA/OLD/KEPT.TMP", "kept");  // ignored: its directory stays in a move
    tree.MakeDir("d/BACKUP");
    // Links copied as links, one over an older link; a pipe ignored.
    tree.Link("NEW.DOC", "c/DATA/LINK.DOC");
    tree.Link("2024", "c/DATA/YEAR");
    tree.Link("older", "d/BACKUP/YEAR");
    tree.SetTime("d/BACKUP/YEAR", 1'600'000'000);
    EXPECT_EQ(mkfifo(tree.Path("c/DATA/PIPE").c_str(), 0600), 0);
  }
};

TEST_F(DryRun, CopyAndMoveChangeNothingAndLogWhatTheRealRunDoes) {
  struct Case {
    const char* command;
    const char* scriptsFile;
  };
  for (const Case& c : {Case{"COPY", "COPY C:\\DATA\\*.* D:\\BACKUP\r\n"},
                        Case{"MOVE", "MOVE C:\\DATA\\*.* D:\\BACKUP\r\n"}}) {
    SCOPED_TRACE(c.command);
    MakeTrees();
    // A second command sees what the first would have left: the files it copied, the
    // directories it made, the sources it deleted.
    WriteScripts(std::string("script=Backup\r\nSUBDIRS=Y\r\nASK=N\r\n") + c.scriptsFile +
                 "COPY C:\\DATA\\*.* D:\\BACKUP\r\nTERMINATE\r\n");
    const std::string scriptsBefore = tree.Read("config/mivex/MIVEXWIN.INI");
    const std::string before = Snapshot();

    Finished dry;
    std::vector<std::string> dryLog = RunLogged({"-n"}, &dry);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(tree.Read("config/mivex/MIVEXWIN.INI"), scriptsBefore);
    ASSERT_FALSE(dryLog.empty());
    EXPECT_EQ(dryLog.front(), "Log started:\tby command line (dry run)");

    Finished real;
    std::vector<std::string> realLog = RunLogged({}, &real);
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(tree.Read("d/BACKUP/2024/MAY/SALES.XLS"), "sales");
    EXPECT_EQ(tree.Read("d/BACKUP/NEWER.DOC"), "newer");
    EXPECT_EQ(tree.Exists("c/DATA/NEW.DOC"), std::string(c.command) == "COPY");
    ASSERT_FALSE(realLog.empty());
    EXPECT_EQ(realLog.front(), "Log started:\tby command line");
    dryLog.front() = realLog.front();
    EXPECT_EQ(dryLog, realLog);
    EXPECT_NE(std::find(realLog.begin(), realLog.end(), "Creating:\td:\\BACKUP\\2024\\MAY\t"),
              realLog.end());
    EXPECT_EQ(tree.LinkText("d/BACKUP/YEAR"), "2024");
    EXPECT_NE(std::find(realLog.begin(), realLog.end(), "Ignoring:\tc:\\DATA\\PIPE\t"),
              realLog.end());

    for (const char* drive : {"c", "d"}) {
      EXPECT_EQ(std::system(("rm -rf " + tree.Path(drive) + "/*").c_str()), 0);
    }
  }
}

TEST_F(DryRun, AsksAsARealRunDoesAndADeclinedDirectoryStaysMissing) {
  tree.MakeDir("logs");
  tree.Write("c/DATA/SUB/A.TXT", "a");
  tree.MakeDir("d/BACKUP");
  WriteScripts("script=Backup\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n");
  const std::string before = Snapshot();
  // Ask=y: the Create question is asked and answered No; the file below then finds its
  // directory missing, as it would in a real run.
  auto child = Start({"--console", "-n", "Ask=y", "Autoexec=\"Backup\""}, true);
  ASSERT_TRUE(child->ReadErrorUntil("Create D:\\BACKUP\\SUB"));
  child->Write("n\n");
  Finished run = child->Wait();
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Invalid or unavailable path"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(), before);
}

// Traced call by call, on disks that keep whole seconds (where the time step would be
// probed): a dry run of a copy, a move and an update writes nothing on either drive.
TEST_F(DryRun, NotOneCallWritesOnADriveWhateverTheCommand) {
  ScratchDisk source(DiskKind::kExt4WholeSeconds, tree.Path("c"));
  ScratchDisk destination(DiskKind::kExt4WholeSeconds, tree.Path("d"));
  ASSERT_TRUE(source.mounted()) << source.error();
  ASSERT_TRUE(destination.mounted()) << destination.error();
  const std::vector<std::string> environment = testing::WithoutLeakChecker(Environment());
  for (const char* command : {"COPY C:\\DATA\\*.* D:\\BACKUP", "MOVE C:\\DATA\\*.* D:\\BACKUP",
                              "UPDATE=Y\r\nCOPY C:\\DATA\\*.* D:\\BACKUP"}) {
    SCOPED_TRACE(command);
    MakeTrees();
    WriteScripts(std::string("script=Backup\r\nSUBDIRS=Y\r\nASK=N\r\n") + command +
                 "\r\nTERMINATE\r\n");
    const std::string before = Snapshot();
    const std::string trace = tree.Path("logs/trace");
    std::vector<std::string> arguments = testing::StraceArguments(trace);
    for (const std::string& argument :
         {testing::Binary(), std::string("--console"), std::string("-n"), std::string("Log=y"),
          "LogFile=" + tree.Path("logs/run.log"), std::string("Autoexec=\"Backup\"")}) {
      arguments.push_back(argument);
    }
    Finished run =
        Child("/usr/bin/strace", arguments, environment, tree.Path("logs"), false).Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(tree.Read("logs/run.log").find("Copying:"), std::string::npos);
    EXPECT_EQ(testing::ChangesBelow(trace, {tree.Path("c"), tree.Path("d")}),
              std::vector<std::string>{});
    EXPECT_EQ(Snapshot(), before);
    for (const char* drive : {"c", "d"}) {
      EXPECT_EQ(std::system(("rm -rf " + tree.Path(drive) + "/*").c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace mivex
