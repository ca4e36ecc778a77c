#include "app/help.h"

#include "app/program.h"

namespace mivex {

// The viewer's results are never read: a missing help file shows whatever the
// viewer shows, and nothing of ours.
void ShowHelpContents(Program& program) {
  program.ui.ShowHelpContents(program.state.helpFilePath);
}

void QuitHelp(Program& program) {
  program.ui.QuitHelp();
}

}  // namespace mivex
