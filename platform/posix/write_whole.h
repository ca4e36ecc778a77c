// Writes that take as many write calls as the system needs.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace mivex {

// Writes all of bytes to descriptor, however many writes it takes.
ErrorCode WriteWhole(int descriptor, std::string_view bytes);

}  // namespace mivex
