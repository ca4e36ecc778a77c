// The built program run as a child process with pipes on its three standard streams,
// for the end-to-end tests. Every wait has a deadline: a run that outlives it is
// killed and the test fails with what the program wrote to standard error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace mivex::testing {

// The program under test ($MIVEX_BINARY); a test fails when it is not set.
std::string ProgramBinary();

// Appends the sanitizers' options of the test's own environment (their suppressions
// among them) to a child's environment.
void AddSanitizerOptions(std::vector<std::string>& environment);

struct Finished {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  bool killed = false;  // the test had to stop a run that did not end
};

class Child {
 public:
  static constexpr std::chrono::seconds kDefaultDeadline{60};

  // Starts binary in directory with exactly the given environment; with holdStdin the
  // test writes its standard input, else it reads /dev/null.
  Child(const std::string& binary, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const std::string& directory, bool holdStdin,
        std::chrono::seconds deadline = kDefaultDeadline);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Write(const std::string& text);
  void CloseStdin();
  void Signal(int signal);

  // Reads the two output streams until standard error holds marker count times;
  // false when the program closes them first (or the deadline passes).
  bool ReadErrorUntil(const std::string& marker, int count = 1);
  // Reads until standard output holds marker; false when the program closes it first.
  bool ReadOutputUntil(const std::string& marker);

  // Lets the program finish; one that writes more than errorLimit bytes to standard
  // error (a loop that never ends) is stopped.
  Finished Wait(size_t errorLimit = 1 << 20);

  const std::string& err() const { return finished_.err; }

  static int Occurrences(const std::string& text, const std::string& marker);

 private:
  // Blocks until either stream has data or both are closed; false once both are.
  bool ReadSome();
  void KillForDeadline();

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::seconds allowed_;
  Finished finished_;
};

}  // namespace mivex::testing
