// The help requests: show the contents of the help file; release the viewer.
#pragma once

#include <string>
#include <string_view>

namespace mivex {

class Program;

void ShowHelpContents(Program& program);
// The guide at one of its sections (its anchor name).
void ShowHelpSection(Program& program, const std::string& section);
// The guide's section that tells about a message box of this text and style: one section
// per family of messages (questions, file errors, script errors, the log, the editor's).
std::string MessageHelpSection(std::string_view text, int style);
void QuitHelp(Program& program);

}  // namespace mivex
