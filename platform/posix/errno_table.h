// The one place where errno becomes an error number of the program.
#pragma once

#include "platform/file_system.h"

namespace mivex {

ErrorCode ErrorFromErrno(int error);

}  // namespace mivex
