// Where the parts of an installed program lie: its data (the help file) and its windows
// face are found relative to the directory of the executable, so that an installed tree
// works wherever it is unpacked; a build keeps them beside the executable.
#pragma once

#include <string>

namespace mivex {

// The installed data directory of a program whose executable lies in directory
// (<prefix>/share/mivex beside <prefix>/bin).
std::string InstalledDataDirectory(const std::string& executableDirectory);

// The shared library of the windows face: beside the executable in a build, else in
// the installed program's private library directory.
std::string QtFaceLibraryPath(const std::string& executableDirectory);

// Whether the program is installed rather than a build or a copy of the user's own: its
// directory is a system one, one the user cannot write, or the bin directory of an
// installed tree (wherever that was unpacked). An installed program keeps its log in the
// per-user state directory.
bool IsInstalledProgramDirectory(const std::string& executableDirectory);

}  // namespace mivex
