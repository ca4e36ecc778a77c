// The names of the program's own temporary files: they begin with a dot, so that other
// programs leave them out, and a listing of ours never shows them.
#pragma once

#include <string_view>

namespace mivex {

// A copy in progress (see IncompleteCopyName).
constexpr std::string_view kIncompleteCopyPrefix = ".mivex-partial~";
// The file on which a file system's time resolution is probed.
constexpr std::string_view kTimeProbePrefix = ".mivex-probe~";

bool IsOwnTemporaryName(std::string_view name);

}  // namespace mivex
