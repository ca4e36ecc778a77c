// The label of the file system that holds a host directory.
#pragma once

#include <string>

namespace mivex {

// Empty when the file system has no label or its device cannot be read.
std::string ReadFileSystemLabel(const std::string& hostDirectory);

}  // namespace mivex
