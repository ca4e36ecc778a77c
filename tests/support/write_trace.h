// A program run under strace -f, and the calls in its trace that write a file or
// change an entry (create, link, rename, unlink, times, mode, owner) below given places.
#pragma once

#include <string>
#include <vector>

namespace mivex::testing {

// The arguments before the program's own that run it under strace, every thread and
// child followed, each descriptor shown with its path, into traceFile.
std::vector<std::string> StraceArguments(const std::string& traceFile);

// The lines of the trace in traceFile that write or change something below one of roots
// (host directories, no final "/"). Opening for reading is not a change; opening to
// write, or to create, is. The traced program's working directory must lie outside roots.
std::vector<std::string> ChangesBelow(const std::string& traceFile,
                                      const std::vector<std::string>& roots);

}  // namespace mivex::testing
