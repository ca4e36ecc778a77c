// Process services over POSIX: places, instance lock, starting programs, clock.
#pragma once

#include <memory>
#include <string>

#include "platform/drive_table.h"
#include "platform/system.h"

namespace mivex {

// executablePath: the path of the running program (from /proc/self/exe when empty).
std::unique_ptr<System> MakePosixSystem(const DriveTable& table, std::string executablePath = {});

}  // namespace mivex
