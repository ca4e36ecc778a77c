// A text file that takes the place of another only once it is complete.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace mivex {

// The bytes written go to a new temporary file beside name in directory (so on its file
// system); Close() flushes that file to disk and renames it over name, keeping the old
// file's permission bits. Until the rename the file under name is as it was, whatever
// happens to the program meanwhile; a failure, or dropping the file without closing
// it, removes the temporary file. The directory is a descriptor of the caller's; the
// file keeps one of its own.
[[nodiscard]] ErrorCode OpenReplacingTextFile(int directory, const std::string& name,
                                              std::unique_ptr<TextFile>* file);

}  // namespace mivex
