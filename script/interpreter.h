// The script interpreter: runs one named script from a copy of the scripts text.
#pragma once

#include <string>

namespace mivex {

class Program;

// The token reader. position is 1-based, 0 means no position; it is advanced.
// Returns false when reading ran past the end of the text (the run then ends).
bool ReadToken(const std::string& text, int& position, std::string& token);

void RunScript(Program& program, const std::string& name);

}  // namespace mivex
