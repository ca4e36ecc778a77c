// The built program killed in the middle of a large copy, then run again: the
// destination is never left half-written, and the second run completes the copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::TempTree;

constexpr size_t kBigSize = 256u << 20;
constexpr char kOldCopy[] = "older copy";

// How long one run may take before the test kills it and fails.
constexpr int kRunDeadlineMs = 90'000;

// Starts the program in console mode with every place inside the tree; standard
// input and output go to /dev/null, standard error to the file "stderr" in the tree.
pid_t Start(const TempTree& tree) {
  std::string binary = testing::Binary();
  std::vector<std::string> arguments = {binary, "--console", "ScriptFile=C:\\MIVEXWIN.INI",
                                        "Autoexec=\"big\""};
  std::vector<std::string> environment = testing::RunEnvironment(tree, "C=" + tree.Path("c"));
  std::string errors = tree.Path("stderr");
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The wait status of a run; one that does not end within the deadline is killed and
// fails the test with its standard error.
int WaitFor(pid_t pid, const TempTree& tree) {
  int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  EXPECT_GE(exited, 0);
  pollfd fd = {exited, POLLIN, 0};
  if (poll(&fd, 1, kRunDeadlineMs) == 0) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "the program did not end within " << kRunDeadlineMs / 1000
                  << " s and was killed; its standard error:\n"
                  << tree.Read("stderr");
  }
  close(exited);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class EngineKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run outside ctest without the program, the test would pass unseen.
    ASSERT_FALSE(testing::Binary().empty()) << "MIVEX_BINARY is not set";
    for (const char* dir : {"home", "runtime", "config", "state", "c/SRC", "c/DST"}) {
      tree.MakeDir(dir);
    }
    tree.Write("c/MIVEXWIN.INI",
               "script=big\r\nSUBDIRS=N\r\nCOPY C:\\SRC\\*.* C:\\DST\r\nTERMINATE\r\n\a\r\n");
    // A small run first: a program that cannot copy at all has nothing to kill.
    tree.Write("c/SRC/SMALL.TXT", "small");
    int status = WaitFor(Start(tree), tree);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                tree.Read("c/DST/SMALL.TXT") == "small")
        << "the console program did not copy a small file; its standard error:\n"
        << tree.Read("stderr");
  }

  void WriteBigSource() {
    std::ofstream out(tree.Path("c/SRC/BIG.DAT"), std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 23);
    for (size_t written = 0; written < kBigSize; written += block.size()) {
      block[0] = static_cast<char>(written >> 20);  // every block differs
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out.close();
    tree.Write("c/DST/BIG.DAT", kOldCopy, 1'000'000'000);
  }

  bool SameAsSource(const std::string& relative) const {
    std::ifstream a(tree.Path("c/SRC/BIG.DAT"), std::ios::binary);
    std::ifstream b(tree.Path(relative), std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (true) {
      a.read(x.data(), static_cast<std::streamsize>(x.size()));
      b.read(y.data(), static_cast<std::streamsize>(y.size()));
      if (a.gcount() != b.gcount()) return false;
      if (a.gcount() == 0) return true;
      if (!std::equal(x.begin(), x.begin() + a.gcount(), y.begin())) return false;
    }
  }

  TempTree tree;
};

TEST_F(EngineKillTest, KilledHalfWayThenRunAgain) {
  WriteBigSource();
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tree.Path("c/DST").c_str(), IN_CREATE), 0);

  pid_t pid = Start(tree);
  int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(exited, 0);
  // Kill it as soon as its hidden temporary copy appears, or give up when it ends first.
  bool killed = false;
  while (!killed) {
    pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
    int ready = poll(fds, 2, kRunDeadlineMs);
    if (ready == 0) kill(pid, SIGKILL);
    ASSERT_GT(ready, 0) << "no temporary copy appeared within " << kRunDeadlineMs / 1000
                        << " s; its standard error:\n"
                        << tree.Read("stderr");
    if (fds[1].revents != 0) break;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = read(watch, buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    for (char* at = buffer; at < buffer + length;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if (event->len > 0 && event->name[0] == '.') {
        kill(pid, SIGKILL);
        killed = true;
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(exited);
  int status = WaitFor(pid, tree);
  close(watch);
  ASSERT_TRUE(killed) << "the program ended before its copy could be interrupted";
  ASSERT_TRUE(WIFSIGNALED(status));

  // Either the old copy or the whole new file, never a part of it.
  std::string after = tree.Read("c/DST/BIG.DAT");
  bool old = after == kOldCopy;
  after.clear();
  EXPECT_TRUE(old || SameAsSource("c/DST/BIG.DAT"));
  RecordProperty("killed_before_the_rename", old ? "yes" : "no");

  status = WaitFor(Start(tree), tree);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameAsSource("c/DST/BIG.DAT"));
  EXPECT_EQ(tree.List("c/DST"), (std::vector<std::string>{"BIG.DAT", "SMALL.TXT"}));
}

}  // namespace
}  // namespace mivex
