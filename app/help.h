// The help requests: show the contents of the help file; release the viewer.
#pragma once

namespace mivex {

class Program;

void ShowHelpContents(Program& program);
void QuitHelp(Program& program);

}  // namespace mivex
