#include "core/models/help.h"

#include "base/text.h"
#include "core/program.h"

namespace mivex {

// The viewer's results are never read: a missing help file shows whatever the
// viewer shows, and nothing of ours.
void ShowHelpContents(Program& program) {
  program.ui.ShowHelpContents(program.state.helpFilePath);
}

void ShowHelpSection(Program& program, const std::string& section) {
  program.ui.ShowHelpSection(program.state.helpFilePath, section);
}

std::string MessageHelpSection(std::string_view text, int style) {
  if (text.find("has changed.\nDo you want to save") != std::string_view::npos) return "editor";
  const int buttons = style & 0x0F;
  if ((style & 0x70) == MB_ICONQUESTION || buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
    return "questions";
  }
  if (text.find("the script.\nScript execution has been abandoned.") != std::string_view::npos) {
    return "scripterrors";
  }
  if (text.starts_with("Error writing log") ||
      text.starts_with("File I/O error whilst processing the log file")) {
    return "log";
  }
  return "messages";
}

void QuitHelp(Program& program) {
  program.ui.QuitHelp();
}

}  // namespace mivex
