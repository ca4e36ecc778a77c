// The About box: the product line and the notice.
#include <cstdio>
#include <string>

#include "core/models/editor/editor_behaviour.h"
#include "core/models/editor/editor_dialogs.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"

namespace mivex {

namespace {

// Each line fits the panel's width on one line. The licence is the one the package and
// --version state.
constexpr char kNotice[] =
    "(C) 2026 the mivex contributors\n"
    "Free software under the GNU GPL,\n"
    "version 3 or later; NO WARRANTY.\n"
    "\n"
    "mivex project, c/o example.org\n"
    "\n"
    "mivex@example.org";

std::string ProductLine() {
  char version[32];
  std::snprintf(version, sizeof version, "%g", VERSION);
  return std::string(PROGRAM_TITLE) + "  v" + version;
}

}  // namespace

void WireAboutBox(Program& program) {
  AboutBox& about = program.about;
  Program* p = &program;
  // OK is both the default and the cancel button: Enter and Esc click it.
  about.cmdOkay.onClick = [&about] { about.Hide(); };
  about.onCloseRequest = [&about] { about.Hide(); };
  about.onHelp = [p](int context) { OnHelpKey(*p, context, "about"); };
}

void ShowAboutBox(Program& program) {
  AboutBox& about = program.about;
  about.Move((program.ui.ScreenWidthTwips() - about.clientWidth()) / 2,
             (program.ui.ScreenHeightTwips() - about.clientHeight()) / 2);
  about.pnlAuthor.SetCaption(kNotice);
  about.pnlProduct.SetCaption(ProductLine());
  about.cmdOkay.SetFocus();
  program.ui.ShowModal(about);
}

}  // namespace mivex
