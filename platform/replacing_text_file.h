// A text file that takes the place of another only once it is complete.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace mivex {

// The bytes written go to a new temporary file beside hostPath (so on its file
// system); Close() flushes that file to disk and renames it over hostPath, keeping the
// old file's permission bits. Until the rename the file at hostPath is as it was,
// whatever happens to the program meanwhile; a failure, or dropping the file without
// closing it, removes the temporary file.
[[nodiscard]] ErrorCode OpenReplacingTextFile(const std::string& hostPath,
                                              std::unique_ptr<TextFile>* file);

}  // namespace mivex
