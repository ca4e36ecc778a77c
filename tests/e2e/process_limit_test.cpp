// The built program under a process limit (a pids control group): with no thread to
// spare for its helpers it does all their work itself, and a signal still cancels.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_child.h"

namespace mivex {
namespace {

using testing::Child;
using testing::Finished;
using testing::ProgramRun;

// A control group of its own that holds at most a number of processes and threads.
class PidsGroup {
 public:
  explicit PidsGroup(int most) {
    // The pids controller of the first hierarchy, or of the unified one where it is there.
    std::string base;
    if (std::ifstream("/sys/fs/cgroup/pids/pids.max") ||
        std::ifstream("/sys/fs/cgroup/pids/tasks")) {
      base = "/sys/fs/cgroup/pids";
    } else if (Read("/sys/fs/cgroup/cgroup.controllers").find("pids") != std::string::npos) {
      base = "/sys/fs/cgroup";
      std::ofstream("/sys/fs/cgroup/cgroup.subtree_control") << "+pids";
    }
    if (base.empty()) {
      error_ = "no pids control group can be made here";
      return;
    }
    path_ = base + "/mivex-test-" + std::to_string(getpid()) + "-" + std::to_string(most);
    if (mkdir(path_.c_str(), 0755) != 0) {
      error_ = "mkdir " + path_ + ": " + strerror(errno);
      path_.clear();
      return;
    }
    std::ofstream(path_ + "/pids.max") << most;
    if (Read(path_ + "/pids.max") != std::to_string(most) + "\n") error_ = "pids.max not set";
  }
  ~PidsGroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  PidsGroup(const PidsGroup&) = delete;
  PidsGroup& operator=(const PidsGroup&) = delete;

  const std::string& error() const { return error_; }
  // The file a process writes its own ID into to join the group.
  std::string procs() const { return path_ + "/cgroup.procs"; }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path_;
  std::string error_;
};

class ProcessLimit : public ProgramRun {
 protected:
  // The program started inside group: a shell joins it, then becomes the program.
  std::unique_ptr<Child> StartIn(const PidsGroup& group, std::vector<std::string> arguments) {
    std::vector<std::string> shell = {
        "-c", "echo $$ > '" + group.procs() + "' && exec \"$0\" \"$@\"", testing::Binary()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return std::make_unique<Child>("/bin/sh", shell, testing::WithoutLeakChecker(Environment()),
                                   tree.Path("c"), false);
  }

  void WriteFiles(int count) {
    for (int i = 0; i < count; ++i) tree.Write("c/DATA/" + Name(i), Content(i));
    tree.MakeDir("d/OUT");
    tree.Write("c/RUN.LOG", "");
  }
  static std::string Name(int i) {
    std::string text = "F";
    text += std::to_string(i);
    text += ".TXT";
    return text;
  }
  static std::string Content(int i) { return "content of file " + std::to_string(i); }

  // Each file whole in one place at least; how many were moved.
  int CheckEveryFile(int count) {
    int moved = 0;
    for (int i = 0; i < count; ++i) {
      const bool inSource = tree.Exists("c/DATA/" + Name(i));
      const bool inDest = tree.Exists("d/OUT/" + Name(i));
      EXPECT_TRUE(inSource || inDest) << Name(i) << " is lost";
      if (inSource) {
        EXPECT_EQ(tree.Read("c/DATA/" + Name(i)), Content(i));
      }
      if (inDest) {
        EXPECT_EQ(tree.Read("d/OUT/" + Name(i)), Content(i));
      }
      if (!inSource) ++moved;
    }
    return moved;
  }

  bool AwaitInLog(const std::string& text) {
    return testing::AwaitInFile(tree.Path("c/RUN.LOG"), text);
  }
};

// One thread alone, then a helper or two at most: every file is moved whole.
TEST_F(ProcessLimit, AMoveWithFewOrNoThreadsMovesEveryFile) {
  constexpr int kFiles = 200;
  for (int most : {1, 2, 4}) {
    SCOPED_TRACE("pids.max " + std::to_string(most));
    PidsGroup group(most);
    ASSERT_EQ(group.error(), "");
    WriteFiles(kFiles);
    WriteScripts("script=Move\r\nMOVE C:\\DATA\\*.* D:\\OUT\r\nTERMINATE\r\n");
    Finished done =
        StartIn(group, {"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Move"})->Wait();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(CheckEveryFile(kFiles), kFiles);
  }
}

TEST_F(ProcessLimit, ASignalCancelsAMoveThatHasNoThreadToSpare) {
  constexpr int kFiles = 3000;
  for (int most : {1, 4}) {
    SCOPED_TRACE("pids.max " + std::to_string(most));
    PidsGroup group(most);
    ASSERT_EQ(group.error(), "");
    WriteFiles(kFiles);
    // Should the move end before the signal, the prompt after it takes the signal.
    WriteScripts(
        "script=Move\r\nMOVE C:\\DATA\\*.* D:\\OUT\r\nPROMPT=moved\r\nPRINT=after the "
        "move\r\nTERMINATE\r\n");
    std::unique_ptr<Child> run =
        StartIn(group, {"--console", "Log=y", "LogFile=C:\\RUN.LOG", "Autoexec=Move"});
    ASSERT_TRUE(AwaitInLog("Copying:")) << run->err();
    run->Signal(SIGTERM);
    Finished done = run->Wait();
    EXPECT_EQ(done.status, 2) << done.err;
    CheckEveryFile(kFiles);
    const std::string log = tree.Read("c/RUN.LOG");
    EXPECT_EQ(Child::Occurrences(log, "\r\nOperation cancelled by user\r\n"), 1) << log;
    EXPECT_EQ(log.find("after the move"), std::string::npos) << log;
    // The next round starts from nothing.
    for (int i = 0; i < kFiles; ++i) {
      std::remove(tree.Path("c/DATA/" + Name(i)).c_str());
      std::remove(tree.Path("d/OUT/" + Name(i)).c_str());
    }
  }
}

}  // namespace
}  // namespace mivex
