/*
 * Prepares the per-user directories in a temporary tree, puts the scripts file there and starts
 * the built program on them, returning its exit status and error output.
 */
#include "tests/support/console_run.h"

#include <sys/stat.h>

#include <cstdlib>

namespace mivex::testing {

ConsoleProgram::ConsoleProgram(const TempTree& tree, std::string drives)
    : tree_(tree), drives_(std::move(drives)) {
  for (const char* dir : {"home", "runtime", "config/mivex", "state"}) tree_.MakeDir(dir);
  // Open to the owner alone, as the XDG convention asks of a runtime directory.
  chmod(tree_.Path("runtime").c_str(), 0700);
}

void ConsoleProgram::WriteScripts(const std::string& text) const {
  tree_.Write("config/mivex/MIVEXWIN.INI", text + "\a\r\n");
}

ConsoleRun ConsoleProgram::Run(const std::vector<std::string>& arguments, mode_t umask) const {
  std::vector<std::string> environment = RunEnvironment(tree_, drives_);
  std::vector<std::string> argv = {"--console"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  // The child inherits the umask it starts with.
  mode_t previous = ::umask(umask);
  // The umask belongs to the whole process, so it is put back once the child has started.
  Child child(Binary(), argv, environment, tree_.root(), false);
  ::umask(previous);
  Finished finished = child.Wait();
  return ConsoleRun{finished.status, finished.err};
}

}  // namespace mivex::testing
