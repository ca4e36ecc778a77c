// The command-line tail and its options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivex {

class Program;

// Builds the tail from the settings (the arguments that are not the program's own
// options): joined by single blanks; an argument with a blank gets its quotes back
// around the part after its first "=", and so does every Autoexec= value, which a
// shell hands over without the quotes it was typed with.
std::string BuildCommandLineTail(const std::vector<std::string>& arguments);

// The start-up script a tail names (Autoexec= and a quoted name), empty when none.
std::string AutoexecScriptOf(std::string_view tail);

void ParseCommandLine(Program& program, const std::string& tail);

}  // namespace mivex
