// The names of the program's own temporary files: they begin with a dot, so that other
// programs leave them out, and a listing of ours never shows them.
#pragma once

#include <string_view>

namespace mivex {

// A copy in progress or a time probe (see IncompleteCopyName), of any run.
bool IsOwnTemporaryName(std::string_view name);

}  // namespace mivex
