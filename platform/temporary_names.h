// The names of the program's own temporary files: they begin with a dot, so that other
// programs leave them out, and a listing of ours never shows them.
#pragma once

#include <string_view>

namespace mivex {

// The file on which a file system's time resolution is probed.
constexpr std::string_view kTimeProbePrefix = ".mivex-probe~";

// A copy in progress (see IncompleteCopyName) or a time probe, of any run.
bool IsOwnTemporaryName(std::string_view name);

}  // namespace mivex
