// A real X server (Xvfb) with a window manager (openbox) for one test, and the X tools
// (xdotool, wmctrl) run against it; everything is ended with the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {

// A program of the test's own, its output on /dev/null, stopped with the test.
class Helper {
 public:
  Helper(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Helper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

 private:
  pid_t pid_ = -1;
};

// The environment of the built program in its windows under a sanitizer build: the leak
// checker's end-of-run tracer cannot stop the X connection's threads (it crashes, and
// the run's status says so), so leaks are checked by the windows' tests in process.
inline void WithoutLeakCheckAtExit(std::vector<std::string>* environment) {
  for (std::string& entry : *environment) {
    if (entry.starts_with("ASAN_OPTIONS=")) {
      entry += ":detect_leaks=0";
      return;
    }
  }
  environment->push_back("ASAN_OPTIONS=detect_leaks=0");
}

class XSession {
 public:
  // Starts the server with one screen of size ("1280x1024") and the window manager;
  // returns once both take requests. Fails the test when a tool is missing.
  void Start(const TempTree& tree, const std::string& size = "1280x1024") {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl"}) {
      ASSERT_FALSE(CommandOutput(std::string("command -v ") + tool).empty())
          << tool << " is missing: tools/setup.sh test installs it";
    }
    // The server tells its display number once it takes connections.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    int writeEnd = fcntl(ready[1], F_DUPFD, 10);  // without O_CLOEXEC, for the server
    server_ = std::make_unique<Helper>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(writeEnd), "-nolisten", "tcp",
                                 "-ac", "-screen", "0", size + "x24"},
        std::vector<std::string>{"PATH=" + std::string(std::getenv("PATH"))});
    close(writeEnd);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    // The window manager tells through a pipe that it manages the screen.
    Fifo managing(tree.Path("wm-ready"));
    windowManager_ = std::make_unique<Helper>(
        std::vector<std::string>{"openbox", "--startup",
                                 "sh -c 'echo up > " + managing.path() + "'"},
        std::vector<std::string>{"DISPLAY=" + display_, "PATH=" + std::string(getenv("PATH")),
                                 "HOME=" + tree.Path("home")});
    ASSERT_EQ(managing.ReadLine(), "up\n");
  }

  const std::string& display() const { return display_; }
  // A shell command run against this display; what it wrote on standard output.
  std::string Run(const std::string& command) const {
    return CommandOutput("DISPLAY=" + display_ + " " + command);
  }

 private:
  std::string display_;
  std::unique_ptr<Helper> server_;
  std::unique_ptr<Helper> windowManager_;
};

}  // namespace mivex::testing
