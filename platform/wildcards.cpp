/*
 * Matches a name in one left-to-right scan that goes back only to the latest star. MatchesPattern
 * tries the catch-all patterns first, then the whole pattern, then the pattern without a final
 * ".*".
 */
#include "platform/wildcards.h"

#include "base/text.h"

namespace mivex {

namespace {

bool MatchWildcards(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starPattern = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || text::ToUpper(pattern[p]) == text::ToUpper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::string_view::npos) {
      // The star takes one more character: "AAB" against "*AB" fails at the second A, starName
      // becomes 1, and the rest fits.
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // The usual pattern of a whole-directory copy takes every name; no need to match it.
  if (pattern == "*" || pattern == "*.*") return true;
  if (MatchWildcards(name, pattern)) return true;
  // "READ*.*" takes "README" here, through "READ*".
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         MatchWildcards(name, pattern.substr(0, pattern.size() - 2));
}

}  // namespace mivex
