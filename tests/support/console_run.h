// The built program (MIVEX_BINARY) run to its end in console mode, with every per-user
// place inside a temporary tree and standard input from /dev/null, so that every
// message box takes its default answer. A run that outlives its deadline is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {

struct ConsoleRun {
  int status = -1;    // the exit status, or 128 + the signal that ended the program
  std::string error;  // what it wrote to standard error: its message boxes
};

class ConsoleProgram {
 public:
  // drives is the MIVEX_DRIVES text; the scripts file is tree's config/mivex/MIVEXWIN.INI.
  ConsoleProgram(const TempTree& tree, std::string drives);

  // Writes the scripts file: lines end with CR LF, the closing BEL is added.
  void WriteScripts(const std::string& text) const;
  // Runs the program with arguments after "--console", under umask, to its end.
  ConsoleRun Run(const std::vector<std::string>& arguments, mode_t umask = 022) const;

 private:
  const TempTree& tree_;
  std::string drives_;
};

}  // namespace mivex::testing
