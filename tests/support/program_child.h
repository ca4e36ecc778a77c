// The built program run end to end in console mode: every run gets its own home,
// runtime, configuration and data directories and its own drive table in a
// temporary tree, and standard input from a pipe the test holds or /dev/null.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {

inline std::string Binary() {
  const char* binary = std::getenv("MIVEX_BINARY");
  return binary != nullptr ? binary : "";
}

struct Finished {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  bool killed = false;  // the test had to stop a run that did not end
};

// One run of the program with pipes on its three standard streams.
class Child {
 public:
  Child(const std::string& binary, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const std::string& directory, bool holdStdin) {
    int in[2] = {-1, -1}, out[2], err[2];
    if (holdStdin) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      int input = holdStdin ? in[0] : open("/dev/null", O_RDONLY);
      dup2(input, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (chdir(directory.c_str()) != 0) _exit(120);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (holdStdin) {
      close(in[0]);
      stdin_ = in[1];
    }
    close(out[1]);
    close(err[1]);
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0) close(fd);
    }
  }

  void Write(const std::string& text) {
    ASSERT_GE(stdin_, 0);
    ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  void Signal(int signal) { kill(pid_, signal); }

  // Reads the two output streams until standard error holds marker count times;
  // false when the program closes them first.
  bool ReadErrorUntil(const std::string& marker, int count = 1) {
    while (Occurrences(finished_.err, marker) < count) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  // Lets the program finish; one that writes more than errorLimit bytes to standard
  // error (a loop that never ends) is stopped.
  Finished Wait(size_t errorLimit = 1 << 20) {
    CloseStdin();
    while (ReadSome()) {
      if (finished_.err.size() > errorLimit && !finished_.killed) {
        kill(pid_, SIGKILL);
        finished_.killed = true;
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    finished_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished_;
  }

  const std::string& err() const { return finished_.err; }

  // Reads until standard output holds marker; false when the program closes it first.
  bool ReadOutputUntil(const std::string& marker) {
    while (finished_.out.find(marker) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  static int Occurrences(const std::string& text, const std::string& marker) {
    int n = 0;
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + marker.size())) {
      ++n;
    }
    return n;
  }

 private:
  static int64_t NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // Blocks until either stream has data or both are closed; false once both are. A
  // program that outlives its deadline is killed, and the test fails with what it wrote.
  bool ReadSome() {
    int* owned[2] = {&stdout_, &stderr_};
    std::string* sinks[2] = {&finished_.out, &finished_.err};
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    if (stdout_ < 0 && stderr_ < 0) return false;
    int64_t left = deadline_ - NowMilliseconds();
    if (left <= 0) {
      if (!finished_.killed) {
        ADD_FAILURE() << "the program did not finish in time; its standard error:\n"
                      << finished_.err;
        kill(pid_, SIGKILL);
        finished_.killed = true;
      }
      left = 1000;  // only the kill's end of the streams is waited for now
    }
    int ready = poll(fds, 2, static_cast<int>(left));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (*owned[i] < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(*owned[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(*owned[i]);
        *owned[i] = -1;
      }
    }
    return stdout_ >= 0 || stderr_ >= 0;
  }

  // Every wait of a run ends within this time from its start.
  static constexpr int64_t kDeadlineMilliseconds = 120'000;

  pid_t pid_ = -1;
  int64_t deadline_ = NowMilliseconds() + kDeadlineMilliseconds;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  Finished finished_;
};

// A named pipe the program's children write to, so that a test knows how far a run
// has come without watching the clock.
class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0) << path_;
    // Open already, so that a writer never waits for us.
    descriptor_.Reset(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(descriptor_) << path_;
  }
  const std::string& path() const { return path_; }

  // What was written up to the first line end; empty when nothing came in time.
  std::string ReadLine(int timeoutMilliseconds = 60'000) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd input = {descriptor_.get(), POLLIN, 0};
      int ready = poll(&input, 1, timeoutMilliseconds);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return {};
      char buffer[256];
      ssize_t got = read(descriptor_.get(), buffer, sizeof buffer);
      if (got > 0) {
        line.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EAGAIN) {
        if (line.empty()) continue;  // a writer that left before writing
        break;
      }
    }
    return line;
  }

 private:
  std::string path_;
  UniqueFd descriptor_;
};

// The environment of a run whose per-user places (home, runtime, configuration and
// state directories) all lie in tree, with drives as its drive table, the C locale in
// UTC, and the caller's PATH and sanitizer options.
inline std::vector<std::string> RunEnvironment(const TempTree& tree, const std::string& drives) {
  std::vector<std::string> env = {
      "HOME=" + tree.Path("home"),
      "XDG_RUNTIME_DIR=" + tree.Path("runtime"),
      "XDG_CONFIG_HOME=" + tree.Path("config"),
      "XDG_STATE_HOME=" + tree.Path("state"),
      "MIVEX_DRIVES=" + drives,
      "LANG=C",
      "TZ=UTC",
  };
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Waits, by the changes the kernel reports, until the file at host path holds text;
// false when it never does within a minute of quiet.
inline bool AwaitInFile(const std::string& path, const std::string& text) {
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_MODIFY) < 0) return false;
  auto holds = [&] {
    std::string content;
    if (FILE* file = fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
      fclose(file);
    }
    return content.find(text) != std::string::npos;
  };
  bool found = false;
  while (!(found = holds())) {
    pollfd changes = {watch, POLLIN, 0};
    if (poll(&changes, 1, 60'000) <= 0) break;
    char events[4096];
    if (read(watch, events, sizeof events) <= 0) break;
  }
  close(watch);
  return found;
}

// environment with the leak checker of a sanitizer build off: it stops the program's
// threads through the kernel's tracing interface from a thread of its own, which a run
// under strace or under a process limit cannot give it.
inline std::vector<std::string> WithoutLeakChecker(std::vector<std::string> environment) {
  std::string options = "ASAN_OPTIONS=detect_leaks=0";
  std::erase_if(environment, [&](const std::string& entry) {
    if (!entry.starts_with("ASAN_OPTIONS=")) return false;
    options = entry + ":detect_leaks=0";
    return true;
  });
  environment.push_back(options);
  return environment;
}

// A temporary world for the program: C: and D: drives, its per-user directories and
// the scripts file in its configuration directory.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run outside ctest without the program, every test here would pass unseen.
    if (Binary().empty()) FAIL() << "MIVEX_BINARY is not set";
    for (const char* dir : {"c", "d", "home", "runtime", "config/mivex", "state"}) {
      tree.MakeDir(dir);
    }
    chmod(tree.Path("runtime").c_str(), 0700);
  }

  std::vector<std::string> Environment() const {
    return RunEnvironment(tree, "C=" + tree.Path("c") + ";D=" + tree.Path("d") + ",label=BACKUP1");
  }

  void WriteScripts(const std::string& lines) {
    tree.Write("config/mivex/MIVEXWIN.INI", lines + "\a\r\n");
  }

  std::unique_ptr<Child> Start(const std::vector<std::string>& arguments, bool holdStdin = false,
                               const std::string& binary = Binary()) {
    return std::make_unique<Child>(binary, arguments, Environment(), tree.Path("c"), holdStdin);
  }

  Finished Run(const std::vector<std::string>& arguments) { return Start(arguments)->Wait(); }

  TempTree tree;
};

}  // namespace mivex::testing
