/*
 * Finds out from an strace log what a program changed on disk. StraceArguments has strace record a
 * fixed set of calls, and ChangesBelow then reads that log line by line, drops opens that show no
 * writing flag and keeps lines that name a place below a root. The reader does not check other
 * calls against the set, so it relies on a log made with those arguments.
 */
#include "tests/support/write_trace.h"

#include <fstream>

namespace mivex::testing {

namespace {

// Every call that changes what a disk holds; the opens only with the flags below.
constexpr const char* kChanging[] = {
    "write",       "pwrite64",     "writev",       "pwritev",         "pwritev2",  "link",
    "linkat",      "symlink",      "symlinkat",    "rename",          "renameat",  "renameat2",
    "unlink",      "unlinkat",     "rmdir",        "mkdir",           "mkdirat",   "mknod",
    "mknodat",     "utimensat",    "utimes",       "futimesat",       "utime",     "chmod",
    "fchmod",      "fchmodat",     "chown",        "fchown",          "fchownat",  "lchown",
    "truncate",    "ftruncate",    "fallocate",    "setxattr",        "lsetxattr", "fsetxattr",
    "removexattr", "lremovexattr", "fremovexattr", "copy_file_range", "open",      "openat",
    "creat"};
constexpr const char* kOpens[] = {"open", "openat", "creat"};
constexpr const char* kWritingFlags[] = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE"};

// The call a trace line shows: "1234 name(" gives name (strace pads the process number).
std::string CallOf(const std::string& line) {
  // In "1234  write(3" the first blank is at 4, the name at 6 and the parenthesis at 11, which
  // gives the five letters of "write". A line without that shape gives an empty name.
  size_t start = line.find(' ');
  size_t open = line.find('(');
  if (start == std::string::npos || open == std::string::npos || open < start) return {};
  start = line.find_first_not_of(' ', start);
  return line.substr(start, open - start);
}

}  // namespace

std::vector<std::string> StraceArguments(const std::string& traceFile) {
  std::string calls = "trace=";
  for (const char* call : kChanging) {
    // "trace=" has six characters, so a longer string already holds a call and needs a comma
    // first.
    if (calls.size() > 6) calls += ',';
    calls += call;
  }
  // The parser depends on these: -f with -o puts the process number before each call, and -y adds
  // the path to each descriptor.
  return {"-f", "-y", "-qq", "-o", traceFile, "-e", calls};
}

std::vector<std::string> ChangesBelow(const std::string& traceFile,
                                      const std::vector<std::string>& roots) {
  std::vector<std::string> changes;
  std::ifstream trace(traceFile);
  for (std::string line; std::getline(trace, line);) {
    const std::string call = CallOf(line);
    bool isOpen = false;
    for (const char* open : kOpens) isOpen = isOpen || call == open;
    if (isOpen) {
      bool writes = false;
      // One flag is enough: O_RDONLY|O_CREAT counts, since it can make a new entry.
      for (const char* flag : kWritingFlags)
        writes = writes || line.find(flag) != std::string::npos;
      if (!writes) continue;
    }
    // Below a root: a descriptor's path (<root...>) or a path given ("root...").
    for (const std::string& root : roots) {
      bool below = false;
      for (const char* before : {"<", "\""}) {
        for (const char* after : {"/", ">", "\""}) {
          // The character after the root must end the path or go on below it: for root /t/c,
          // "/t/c/x" matches and "/t/cd" does not.
          below = below || line.find(before + root + after) != std::string::npos;
        }
      }
      if (below) {
        changes.push_back(line);
        // A line that touches two roots, such as a rename between them, is listed once.
        break;
      }
    }
  }
  return changes;
}

}  // namespace mivex::testing
