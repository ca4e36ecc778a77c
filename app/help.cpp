#include "app/help.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void ShowHelpContents(Program&) {}
void QuitHelp(Program&) {}

}  // namespace mivex
