// The About box: the product line and the notice.
#include <cstdio>
#include <string>

#include "app/help.h"
#include "app/program.h"
#include "ui/editor/editor_behaviour.h"
#include "ui/editor/editor_dialogs.h"

namespace mivex {

namespace {

constexpr char kNotice[] =
    "Copyright (C) 2026 the mivex contributors\n"
    "All rights reserved.\n"
    "Everyone may use and copy this program free of charge.\n"
    "\n"
    "The mivex project, c/o example.org\n"
    "\n"
    "mivex@example.org";

// %g keeps up to six significant digits and drops trailing zeros, so a VERSION of 2.50 shows as
// "v2.5" and 3.0 as "v3".
std::string ProductLine() {
  char version[32];
  std::snprintf(version, sizeof version, "%g", VERSION);
  return std::string(PROGRAM_TITLE) + "  v" + version;
}

bool OnAboutKey(Program& program, std::string_view key) {
  AboutBox& about = program.about;
  if (key == "Enter" || key == "Escape") {
    about.cmdOkay.Click();
    return true;
  }
  // F1 counts only while the button has focus; otherwise it falls through to false, like other
  // keys not acted on here.
  if (key == "F1" && about.cmdOkay.HasFocus()) {
    ShowHelpContents(program);
    return true;
  }
  return false;
}

}  // namespace

void WireAboutBox(Program& program) {
  AboutBox& about = program.about;
  // The handlers keep this pointer and a reference to the box, so the Program must outlive them
  // and stay at the same address.
  Program* p = &program;
  about.cmdOkay.onClick = [&about] { about.Hide(); };
  about.onCloseRequest = [&about] { about.Hide(); };
  about.onKey = [p](std::string_view key) { return OnAboutKey(*p, key); };
}

void ShowAboutBox(Program& program) {
  AboutBox& about = program.about;
  // Half the leftover space goes on each side: a 6000-twip box on a 15360-twip screen lands at x =
  // 4680.
  about.Move((program.ui.ScreenWidthTwips() - about.clientWidth()) / 2,
             (program.ui.ScreenHeightTwips() - about.clientHeight()) / 2);
  about.pnlAuthor.SetCaption(kNotice);
  about.pnlProduct.SetCaption(ProductLine());
  about.cmdOkay.SetFocus();
  program.ui.ShowModal(about);
}

}  // namespace mivex
