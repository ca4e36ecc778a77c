// The built program in console mode moving real files between real drives, where
// names, links, pipes and files changing under it could lose data: after each run
// the test looks at what is on the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::TempTree;
using Names = std::vector<std::string>;

// What a run leaves for the test to judge: its exit status, or 128 plus the signal's number when a
// signal ended it (137 for SIGKILL), and the text of its log, empty when there is none.
struct Outcome {
  int status = -1;
  std::string log;
};

// The directories c and d of the tree serve as the drives C: and D:. A test lays out files there,
// lets RunScript run one script over them and then looks at both sides. Between two runs of one
// test only the log is removed, so a test that loops over cases has to put its files back itself.
class MovePromise : public ::testing::Test {
 public:
  void SetUp() override {
    const char* binary = std::getenv("MIVEX_BINARY");
    ASSERT_NE(binary, nullptr) << "MIVEX_BINARY must name the built program";
    binary_ = binary;
    for (const char* dir : {"c", "d", "home", "runtime", "config/mivex"}) tree.MakeDir(dir);
    chmod(tree.Path("runtime").c_str(), 0700);
  }

  // What the test does when the program asks: once standard error holds marker, run
  // action (when given), then answer with one line.
  struct Step {
    std::string marker;
    std::function<void()> action;
    std::string answer;
  };

  // Runs one script of the given commands with the drive table given (C: and D: by
  // default) and the log on; the program's questions are answered by the steps, and a
  // run that does not end within a minute is stopped and fails.
  Outcome RunScript(const std::string& commands, const std::string& extraDrives = "",
                    const std::vector<Step>& steps = {}) {
    // TERMINATE is put straight after the commands, so the last of them must bring its own CRLF.
    tree.Write("config/mivex/MIVEXWIN.INI",
               "script=Run\r\nSUBDIRS=Y\r\n" + commands + "TERMINATE\r\n\a\r\n");
    std::string drives = "MIVEX_DRIVES=C=" + tree.Path("c") + ";D=" + tree.Path("d");
    if (!extraDrives.empty()) drives += ";" + extraDrives;
    std::vector<std::string> environment = {
        "HOME=" + tree.Path("home"), "XDG_RUNTIME_DIR=" + tree.Path("runtime"),
        "XDG_CONFIG_HOME=" + tree.Path("config"), drives, "LANG=C"};
    // The environment is built from nothing, so these reach the program only by being passed on,
    // and only when they are set.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<std::string> arguments = {binary_, "--console", "Log=y",
                                          "LogFile=" + tree.Path("run.log"), "Autoexec=\"Run\""};
    // Close-on-exec keeps the pipe ends themselves out of the program, while the copies dup2 makes
    // at 0 and 2 stay open. Otherwise the program would hold the write end of its own input and
    // never see that input end.
    int input[2], errors[2];
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errors, O_CLOEXEC), 0);
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(input[0], 0);
      dup2(null, 1);
      dup2(errors[1], 2);
      std::vector<char*> argv, envp;
      for (std::string& a : arguments) argv.push_back(a.data());
      for (std::string& e : environment) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(binary_.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(input[0]);
    // With this write end still open here, a read of the program's standard error would never
    // report its end, and readUntil would wait out its timeout instead.
    close(errors[1]);
    // A pidfd becomes readable when the process ends, which lets poll wait for that with a limit;
    // waitpid has none.
    int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    std::string err;
    // Searches all that standard error has given so far, not just what came after the last answer,
    // so a marker already seen matches at once. The minute starts anew with each read.
    auto readUntil = [&](const std::string& marker) {
      while (err.find(marker) == std::string::npos) {
        pollfd fds[1] = {{errors[0], POLLIN, 0}};
        if (poll(fds, 1, 60'000) <= 0) return false;
        char buffer[4096];
        ssize_t got = read(errors[0], buffer, sizeof buffer);
        if (got <= 0) return false;
        err.append(buffer, static_cast<size_t>(got));
      }
      return true;
    };
    // The action runs between the question and its answer, while the program is waiting for input,
    // so a file is changed at a known point of the run.
    for (const Step& step : steps) {
      EXPECT_TRUE(readUntil(step.marker)) << "no " << step.marker << " in: " << err;
      if (step.action) step.action();
      std::string line = step.answer + "\n";
      EXPECT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // A question beyond the last step finds the end of input instead of waiting for a line.
    close(input[1]);
    pollfd done[1] = {{exited, POLLIN, 0}};
    bool ended = poll(done, 1, 60'000) == 1;
    EXPECT_TRUE(ended) << "the run hung: " << err;
    // The kill has to come before waitpid, which would otherwise block on the hung run.
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(exited);
    close(errors[0]);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.log = tree.Exists("run.log") ? tree.Read("run.log") : "";
    // A later run in the same test must not be judged by this one's lines.
    std::remove(tree.Path("run.log").c_str());
    return outcome;
  }

  // The target goes into the link as given and need not exist; only the link's own place is taken
  // below the tree.
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), tree.Path(relative).c_str()), 0) << relative;
  }

  TempTree tree;
  std::string binary_;
};

TEST_F(MovePromise, TheSameDirectoryUnderAnotherNameIsRefusedAndKeepsEverything) {
  tree.Write("d/home/user/A.TXT", "a");
  tree.Write("d/home/user/B.TXT", "b");
  Link(tree.Path("d/home/user"), "alias");
  struct Case {
    const char* name;
    const char* commands;
  } cases[] = {
      {"two letters for one directory", "MOVE S:\\*.* T:\\\r\n"},
      {"a drive that is a directory of another", "MOVE D:\\HOME\\USER\\*.* T:\\\r\n"},
      {"a drive whose directory is a link to it", "MOVE D:\\home\\user\\*.* L:\\\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three cases share one drive table: S: and T: are both d/home/user, and L: is the link to
    // it. The paths differ as text each time, so comparing names would not reveal that source and
    // destination are one directory.
    Outcome run =
        RunScript(c.commands, "S=" + tree.Path("d/home/user") + ";T=" + tree.Path("d/home/user") +
                                  ";L=" + tree.Path("alias"));
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find("Cannot move from and to the same directory"), std::string::npos)
        << run.log;
    EXPECT_EQ(tree.Read("d/home/user/A.TXT"), "a");
    EXPECT_EQ(tree.Read("d/home/user/B.TXT"), "b");
  }
}

TEST_F(MovePromise, ADestinationInsideTheSourceUnderAnotherLetterIsNotWalked) {
  tree.Write("c/DATA/A.TXT", "a");
  tree.Write("c/DATA/SUB/B.TXT", "b");
  tree.MakeDir("c/DATA/OUT");
  Outcome run = RunScript("COPY C:\\DATA\\*.* O:\\\r\n", "O=" + tree.Path("c/DATA/OUT"));
  EXPECT_EQ(run.status, 0) << run.log;
  // O: is C:\DATA\OUT, which the walk of the source also meets. Had it gone in, OUT would show up
  // here inside itself.
  EXPECT_EQ(tree.List("c/DATA/OUT"), (Names{"A.TXT", "SUB", "SUB/B.TXT"}));
  EXPECT_NE(run.log.find("Ignoring:\tc:\\DATA\\OUT\t"), std::string::npos) << run.log;
}

TEST_F(MovePromise, WhatIsNotAFileAtTheDestinationNameKeepsTheSource) {
  struct Case {
    const char* name;
    void (*make)(MovePromise&, const std::string&);
  } cases[] = {
      {"directory", [](MovePromise& t, const std::string& at) { t.tree.MakeDir(at); }},
      {"dangling link", [](MovePromise& t, const std::string& at) { t.Link("/nowhere", at); }},
      {"live link",
       [](MovePromise& t, const std::string& at) {
         // The link's target is dated 2,000,000,000 and the source 1,000,000,000, so a comparison
         // made through the link would take the destination for the newer file.
         t.tree.Write("elsewhere.txt", "newer, elsewhere", 2'000'000'000);
         t.Link(t.tree.Path("elsewhere.txt"), at);
       }},
      {"pipe", [](MovePromise& t,
                  const std::string& at) { ASSERT_EQ(mkfifo(t.tree.Path(at).c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write("c/SRC/A.TXT", "precious", 1'000'000'000);
    c.make(*this, "d/A.TXT");
    Outcome run = RunScript("MOVE C:\\SRC\\*.* D:\\\r\n");
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(tree.Read("c/SRC/A.TXT"), "precious");
    EXPECT_EQ(run.log.find("Deleting:"), std::string::npos) << run.log;
    // The name may hold a directory, a link or a pipe, and rm -rf takes each of them; of a link it
    // removes the link alone, so elsewhere.txt is still there for the check after the loop.
    std::string cleanUp = "rm -rf '" + tree.Path("d/A.TXT") + "'";
    ASSERT_EQ(std::system(cleanUp.c_str()), 0);
  }
  EXPECT_EQ(tree.Read("elsewhere.txt"), "newer, elsewhere");
}

TEST_F(MovePromise, NamesThatDifferOnlyInCaseBothArrive) {
  tree.Write("c/SRC/a.txt", "lower");
  tree.Write("c/SRC/A.TXT", "upper");
  // If the second file's destination were looked up without regard to case, it would find the
  // first one's copy and overwrite it, and deleting both sources would then lose one text.
  Outcome run = RunScript("MOVE C:\\SRC\\*.* D:\\\r\n");
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(tree.Read("d/a.txt"), "lower");
  EXPECT_EQ(tree.Read("d/A.TXT"), "upper");
  EXPECT_EQ(tree.List("c/SRC"), Names{});
}

TEST_F(MovePromise, AFileThatChangesWhileItIsMovedStays) {
  // The 32 MiB make the copy last long enough for the writer's single bytes to land during it.
  tree.Write("c/SRC/GROWING.LOG", std::string(32 << 20, 'x'));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    int file = open(tree.Path("c/SRC/GROWING.LOG").c_str(), O_WRONLY | O_APPEND);
    while (!done) {
      if (write(file, "y", 1) != 1) break;
    }
    close(file);
  });
  Outcome run = RunScript("MOVE C:\\SRC\\*.* D:\\\r\n");
  // The writer is stopped only after the run has ended, so the file keeps growing up to the moment
  // its deletion would be decided.
  done = true;
  writer.join();
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_TRUE(tree.Exists("c/SRC/GROWING.LOG"));
  EXPECT_FALSE(tree.Exists("d/GROWING.LOG"));
  EXPECT_EQ(tree.List("d"), Names{});  // no temporary copy left either
  EXPECT_NE(run.log.find("changed while it was being copied"), std::string::npos) << run.log;
}

TEST_F(MovePromise, LinksBelowADriveRootAreNeverFollowed) {
  tree.Write("outside/KEEP.TXT", "outside");
  tree.Write("c/SRC/A.TXT", "a");
  Link(tree.Path("outside"), "c/SRC/OUT");
  Link(tree.Path("outside"), "d/OUT");
  // Through a link as the source, as the destination, and as a subdirectory met in the walk.
  for (const char* commands :
       {"MOVE C:\\SRC\\OUT\\*.* D:\\\r\n", "COPY C:\\SRC\\*.* D:\\OUT\r\n"}) {
    SCOPED_TRACE(commands);
    Outcome run = RunScript(commands);
    EXPECT_EQ(run.status, 1) << run.log;
    // The exact list covers both directions: KEEP.TXT was not moved out through the source link,
    // and A.TXT was not copied in through the destination link.
    EXPECT_EQ(tree.List("outside"), Names{"KEEP.TXT"});
    EXPECT_EQ(tree.Read("outside/KEEP.TXT"), "outside");
  }
  // A link met in the walk is moved as a link: nothing below it is touched.
  tree.MakeDir("d/NEW");
  // The move gets a new directory because the name OUT is already taken in the root of D:.
  Outcome run = RunScript("MOVE C:\\SRC\\*.* D:\\NEW\r\n");
  EXPECT_EQ(tree.List("outside"), Names{"KEEP.TXT"});
  struct stat moved;
  // lstat looks at the link itself; stat would follow it and report the directory outside.
  ASSERT_EQ(lstat(tree.Path("d/NEW/OUT").c_str(), &moved), 0) << run.log;
  EXPECT_TRUE(S_ISLNK(moved.st_mode));
  EXPECT_FALSE(tree.Exists("c/SRC/OUT"));
}

TEST_F(MovePromise, AskedBeforeItsDeletionASourceThatChangedStays) {
  tree.Write("c/SRC/A.TXT", "first words");
  // The second action rewrites the source after it was copied but before its deletion is answered.
  // The answer is still yes, so only the program's own check can save the added words, which the
  // copy at the destination lacks.
  Outcome run = RunScript("ASK=Y\r\nMOVE C:\\SRC\\*.* D:\\\r\n", "",
                          {{"Copy C:\\SRC\\A.TXT", nullptr, "y"},
                           {"Delete C:\\SRC\\A.TXT",
                            [this] { tree.Write("c/SRC/A.TXT", "first words, and more"); }, "y"}});
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_EQ(tree.Read("c/SRC/A.TXT"), "first words, and more");
  EXPECT_EQ(tree.Read("d/A.TXT"), "first words");
  EXPECT_NE(run.log.find("changed while it was being copied"), std::string::npos) << run.log;
}

TEST_F(MovePromise, ASourceSwappedForAPipeIsAnErrorAndTheRunEnds) {
  tree.Write("c/SRC/A.TXT", "a");
  // A.TXT is a regular file when the question is asked and a pipe when the answer comes. Opening a
  // pipe that has no writer for plain reading blocks, and a run stuck there would fail at
  // RunScript's time limit.
  Outcome run = RunScript("ASK=Y\r\nMOVE C:\\SRC\\*.* D:\\\r\n", "",
                          {{"Copy C:\\SRC\\A.TXT",
                            [this] {
                              std::remove(tree.Path("c/SRC/A.TXT").c_str());
                              ASSERT_EQ(mkfifo(tree.Path("c/SRC/A.TXT").c_str(), 0600), 0);
                            },
                            "y"}});
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_EQ(tree.List("d"), Names{});
  struct stat status;
  ASSERT_EQ(lstat(tree.Path("c/SRC/A.TXT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
}  // namespace mivex
