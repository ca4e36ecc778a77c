// Process services over POSIX: places, instance lock, starting programs, clock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/drive_table.h"
#include "platform/system.h"

namespace mivex {

// executablePath: the path of the running program (from /proc/self/exe when empty).
std::unique_ptr<System> MakePosixSystem(const DriveTable& table, std::string executablePath = {});

// The words of a command line: blanks separate them, double quotes group (and are
// dropped), as in "C:\My Tools\x" -a.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace mivex
