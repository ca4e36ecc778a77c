// The command-line tail and its options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivex {

class Program;

// Whether a leading argument is one of the program's own options rather than part of
// the tail: "--" and the words beginning with it, and the short "-n" (a dry run).
bool IsProgramOption(std::string_view argument);

// Builds the tail from the arguments after the program's own leading "--" options:
// joined by single blanks; an argument with a blank gets its quotes back around the
// part after its first "=".
std::string BuildCommandLineTail(const std::vector<std::string>& arguments);

void ParseCommandLine(Program& program, const std::string& tail);

}  // namespace mivex
