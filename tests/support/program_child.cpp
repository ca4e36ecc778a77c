/*
 * Starts the program with its standard streams on pipes and collects what it writes until it ends.
 * The constructor forks and sets the deadline; ReadErrorUntil, ReadOutputUntil and Wait all
 * advance through ReadSome, which adds to finished_ from both streams, so the program is not held
 * up by a full pipe on the one a test is not looking at. The deadline is checked only there. Wait
 * must come last: it closes standard input, drains the streams and reaps the process.
 */
#include "tests/support/program_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mivex::testing {

// ADD_FAILURE does not end the test, so a path is still returned; it is one that cannot be
// started.
std::string ProgramBinary() {
  const char* binary = std::getenv("MIVEX_BINARY");
  if (binary == nullptr || *binary == '\0') {
    ADD_FAILURE() << "MIVEX_BINARY is not set: run the end-to-end tests through ctest";
    return "/nonexistent/mivex";
  }
  return binary;
}

// The program gets only the environment handed to execve, so these must be copied over by name.
void AddSanitizerOptions(std::vector<std::string>& environment) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
}

Child::Child(const std::string& binary, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& directory,
             bool holdStdin, std::chrono::seconds deadline)
    : deadline_(std::chrono::steady_clock::now() + deadline), allowed_(deadline) {
  int in[2] = {-1, -1}, out[2], err[2];
  if (holdStdin) {
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  }
  // The close-on-exec flag keeps the pipes' own descriptors out of the program; the copies dup2
  // makes on 0, 1 and 2 do not carry it.
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  pid_ = fork();
  if (pid_ == 0) {
    int input = holdStdin ? in[0] : open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // _exit skips the exit handlers and buffered output copied from the test process. Status 120
    // means the directory could not be entered, 127 that the program could not be started.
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
  // While the test held these write ends itself, reading would never reach the end of the streams.
  close(out[1]);
  close(err[1]);
  stdout_ = out[0];
  stderr_ = err[0];
}

// A run that was not waited for is killed and reaped here; after Wait pid_ is -1 and only
// descriptors remain.
Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {stdin_, stdout_, stderr_}) {
    if (fd >= 0) close(fd);
  }
}

void Child::Write(const std::string& text) {
  ASSERT_GE(stdin_, 0);
  ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void Child::CloseStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

// Only for a run not yet waited for, since Wait resets pid_.
void Child::Signal(int signal) {
  kill(pid_, signal);
}

// Counts over all that was read since the start, so earlier markers count and one split between
// two reads is found.
bool Child::ReadErrorUntil(const std::string& marker, int count) {
  while (Occurrences(finished_.err, marker) < count) {
    if (!ReadSome()) return false;
  }
  return true;
}

bool Child::ReadOutputUntil(const std::string& marker) {
  while (finished_.out.find(marker) == std::string::npos) {
    if (!ReadSome()) return false;
  }
  return true;
}

Finished Child::Wait(size_t errorLimit) {
  CloseStdin();
  while (ReadSome()) {
    // Reading goes on after the kill, to collect what is still in the pipes.
    if (finished_.err.size() > errorLimit && !finished_.killed) {
      kill(pid_, SIGKILL);
      finished_.killed = true;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  finished_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished_;
}

// Matches do not overlap: "aa" is found twice in "aaaa". The marker must not be empty, or the
// search would not move on.
int Child::Occurrences(const std::string& text, const std::string& marker) {
  int n = 0;
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + marker.size())) {
    ++n;
  }
  return n;
}

// Leaves pid_ set, so that Wait or the destructor still reaps the process.
void Child::KillForDeadline() {
  kill(pid_, SIGKILL);
  finished_.killed = true;
  ADD_FAILURE() << "the program did not end within " << allowed_.count()
                << " s and was killed; its standard error:\n"
                << finished_.err;
  // Whatever still holds the pipes (a child of the program) is not waited for.
  for (int* fd : {&stdout_, &stderr_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool Child::ReadSome() {
  int* owned[2] = {&stdout_, &stderr_};
  std::string* sinks[2] = {&finished_.out, &finished_.err};
  if (stdout_ < 0 && stderr_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    KillForDeadline();
    return false;
  }
  // poll passes over a negative descriptor, so a stream already closed can keep its place here.
  pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  int ready = poll(fds, 2, static_cast<int>(left.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;  // the deadline is checked on the next round
  for (int i = 0; i < 2; ++i) {
    // Any event leads to a read, not just POLLIN: a hang-up without data must reach the read of 0
    // bytes that closes the stream.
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

}  // namespace mivex::testing
