#include "tests/support/console_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace mivex::testing {

std::string ProgramBinary() {
  const char* binary = std::getenv("MIVEX_BINARY");
  return binary != nullptr ? binary : "";
}

ConsoleProgram::ConsoleProgram(const TempTree& tree, std::string drives)
    : tree_(tree), drives_(std::move(drives)) {
  for (const char* dir : {"home", "runtime", "config/mivex", "data"}) tree_.MakeDir(dir);
  chmod(tree_.Path("runtime").c_str(), 0700);
}

void ConsoleProgram::WriteScripts(const std::string& text) const {
  tree_.Write("config/mivex/MIVEXWIN.INI", text + "\a\r\n");
}

ConsoleRun ConsoleProgram::Run(const std::vector<std::string>& arguments, mode_t umask) const {
  const std::string binary = ProgramBinary();
  const std::string errorFile = tree_.Path("stderr.txt");
  std::vector<std::string> environment = {
      "HOME=" + tree_.Path("home"),
      "XDG_RUNTIME_DIR=" + tree_.Path("runtime"),
      "XDG_CONFIG_HOME=" + tree_.Path("config"),
      "XDG_DATA_HOME=" + tree_.Path("data"),
      "MIVEX_DRIVES=" + drives_,
      "LANG=C",
      "TZ=UTC",
  };
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  std::vector<std::string> argv = {binary, "--console"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  // Made before the fork: the child only makes system calls.
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    ::umask(umask);
    int input = open("/dev/null", O_RDONLY);
    int output = open("/dev/null", O_WRONLY);
    int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || error < 0 || chdir(tree_.root().c_str()) != 0) _exit(120);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    execve(binary.c_str(), args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ConsoleRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.error = tree_.Read("stderr.txt");
  return run;
}

}  // namespace mivex::testing
