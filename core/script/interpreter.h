// The script interpreter: runs one named script from a copy of the scripts text.
#pragma once

#include <string>

namespace mivex {

class Program;

// The token reader. position is 1-based and is advanced; 0 means no position. A token
// ends at a blank (left unread), after an "=", at a comment or at the end of the text.
// Returns false when nothing but blanks and comments was left to read (position is
// then past the end).
bool ReadToken(const std::string& text, int& position, std::string& token);

void RunScript(Program& program, const std::string& name);

}  // namespace mivex
