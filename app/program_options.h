// The program's own options (--console, --dry-run, --verify, --help, --version), wherever they
// stand among the settings of the command-line tail, and the usage text.
#pragma once

#include <string>
#include <vector>

namespace mivex {

struct ProgramOptions {
  bool console = false;
  bool help = false;
  bool version = false;
  bool dryRun = false;            // -n, --dry-run: decide and log everything, change nothing
  bool verify = false;            // --verify: read each copy back and compare it before it is kept
  std::string unknown;            // the first option that is not the program's own
  std::vector<std::string> tail;  // every other argument, in order: the settings
};

// "-h"/"--help", "-V"/"--version" and "--console" count wherever they stand; "--" ends
// the options, and what follows it belongs to the tail whatever it looks like.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

// What --help prints: every option and setting, the environment, the files and the
// exit statuses, in lines of at most 79 columns.
const char* UsageText();

}  // namespace mivex
