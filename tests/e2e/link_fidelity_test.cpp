// A home directory made of links, hard links and special files, backed up and then moved
// by the built program in console mode onto a loop-mounted ext4, and compared with
// its source by rsync: every link and every name of a file arrives as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/console_run.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

// What rsync would change to make to like from: one itemized line for each difference.
// Pipes and sockets are left out: the program tells them as ignored instead. So are
// the times of directories, which the walk does not carry.
Lines Differences(const std::string& from, const std::string& to) {
  const std::string command =
      "rsync -aHAXc -n -i --exclude=pipe --exclude=sock '" + from + "/' '" + to + "/' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t got; pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << output;
  Lines differences;
  const std::regex directoryTimeOnly(R"(^\.d\.\.t\.+ .*)");
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = output.substr(start, end - start);
    if (!line.empty() && !std::regex_match(line, directoryTimeOnly)) differences.push_back(line);
  }
  return differences;
}

class LinkFidelityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    ASSERT_TRUE(disk.mounted()) << disk.error();
    ASSERT_EQ(RunCommand("command -v rsync"), "") << "rsync is not installed";
  }

  void Link(const std::string& target, const std::string& relative) {
    tree.Link(target, relative);
    tree.SetTime(relative, 1'600'000'000, 123'456'789);
  }

  void MakeHome(const std::string& home) {
    tree.Write(home + "/notes.txt", "notes", 1'700'000'000);
    tree.Write(home + "/dotfiles/bashrc", "alias ll='ls -l'", 1'700'000'001);
    tree.Write(home + "/dotfiles/vimrc", "set number", 1'700'000'002);
    tree.Write(home + "/outside-target", "x", 1'700'000'003);
    Link("dotfiles/bashrc", home + "/.bashrc");
    Link("../dotfiles/vimrc", home + "/.config/vimrc");
    Link(tree.Path("outside/SECRET"), home + "/secret");
    Link("no/such/thing", home + "/dangling");
    Link("dotfiles", home + "/dots");
    Link("bashrc", home + "/dotfiles/bashrc.link");
    tree.Write(home + "/photos/a.jpg", std::string(5000, 'j'), 1'700'000'004);
    tree.MakeDir(home + "/album");
    for (const char* other : {"photos/a-copy.jpg", "album/a.jpg"}) {
      ASSERT_EQ(
          link(tree.Path(home + "/photos/a.jpg").c_str(), tree.Path(home + "/" + other).c_str()),
          0);
    }
    ASSERT_EQ(mkfifo(tree.Path(home + "/pipe").c_str(), 0600), 0);
    tree.Socket(home + "/.config/sock");
  }

  TempTree tree;
  ScratchDisk disk{DiskKind::kExt4WholeSeconds, tree.Path("usb"), 64 * 1024};
  ConsoleProgram program{tree, "C=" + tree.Path("c") + ";D=" + tree.Path("usb")};
};

TEST_F(LinkFidelityTest, ACopyAndAMoveOfAHomeHoldEveryLinkAndNameAndTheNextRunCopiesNothing) {
  tree.Write("outside/SECRET", "never read through a link");
  MakeHome("c/home/user");
  tree.MakeDir("usb/BACKUP");
  tree.MakeDir("usb/MOVED");
  program.WriteScripts(
      "script=Nightly\r\nSUBDIRS=Y\r\nCOPY C:\\HOME\\USER\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n"
      "script=Away\r\nSUBDIRS=Y\r\nMOVE C:\\HOME\\USER\\*.* D:\\MOVED\r\n");

  ConsoleRun first = program.Run({"Log=y", "LogFile=C:\\FIRST.LOG", "Autoexec=\"Nightly\""});
  const std::string firstLog = tree.Read("c/FIRST.LOG");
  EXPECT_EQ(first.status, 0) << first.error << firstLog;
  EXPECT_EQ(Differences(tree.Path("c/home/user"), tree.Path("usb/BACKUP")), Lines{});
  EXPECT_EQ(
      LogLinesOf(firstLog, "Ignoring:"),
      (Lines{"Ignoring:\tc:\\home\\user\\pipe\t", "Ignoring:\tc:\\home\\user\\.config\\sock\t"}))
      << firstLog;
  EXPECT_TRUE(
      first.error.starts_with("Summary: copied 13, skipped 0, ignored 2, deleted 0, errors 0"))
      << first.error;

  ConsoleRun second = program.Run({"Log=y", "LogFile=C:\\SECOND.LOG", "Autoexec=\"Nightly\""});
  const std::string secondLog = tree.Read("c/SECOND.LOG");
  EXPECT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(LogLinesOf(secondLog, "Copying:"), Lines{}) << secondLog;
  EXPECT_EQ(LogLinesOf(secondLog, "Skipping:").size(), 13u) << secondLog;

  // The move is compared with a copy that rsync made of the home before it.
  ASSERT_EQ(RunCommand("rsync -aHAX '" + tree.Path("c/home/user") + "/' '" + tree.Path("c/before") +
                       "/'"),
            "");
  ConsoleRun move = program.Run({"Log=y", "LogFile=C:\\MOVE.LOG", "Autoexec=\"Away\""});
  EXPECT_EQ(move.status, 0) << move.error << tree.Read("c/MOVE.LOG");
  EXPECT_EQ(Differences(tree.Path("c/before"), tree.Path("usb/MOVED")), Lines{});
  // Only what was ignored stays, and the directories that hold it.
  EXPECT_EQ(tree.List("c/home/user"), (Lines{".config", ".config/sock", "pipe"}));
  EXPECT_EQ(tree.Read("outside/SECRET"), "never read through a link");
}

}  // namespace
}  // namespace mivex::testing
