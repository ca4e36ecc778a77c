/*
 * Completes what the in-class initializers leave open: the four lists that need the file system,
 * and the starting choices, set before WireMainWindow attaches any handler to them.
 */
#include "core/models/main/main_window.h"

namespace mivex {

MainWindow::MainWindow(FileSystem& fs)
    : Form("frmMivex", "mivex", 9480, 4575,
           {.minimizeButton = true, .dialog = false, .greyBackground = true}),
      drvSource(*this, "drvSource", {1320, 120, 2415, 315}, 1, fs),
      dirSource(*this, "dirSource", {120, 480, 3615, 1830}, 2, fs),
      drvDest(*this, "drvDest", {5040, 120, 2415, 315}, 4, fs),
      dirDest(*this, "dirDest", {3840, 480, 3615, 1830}, 5, fs) {
  txtFilespec.SetText("*.*");
  chkSkip.SetValue(true);
  chkSubdirs.SetValue(true);
}

}  // namespace mivex
