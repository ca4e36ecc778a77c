// Matching names against the "*" and "?" patterns of a copy.
#pragma once

#include <string_view>

namespace mivex {

// A "*"/"?" pattern against a name, letter case ignored; a pattern ending in ".*"
// also matches a name without a dot ("*.*" matches every name).
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace mivex
