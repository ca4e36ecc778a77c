/*
 * Builds the editor window, the find dialog and the About box from the controls declared as their
 * members, and strings the editor's menu items into its three menus.
 */
#include "core/models/editor/editor_window.h"

namespace mivex {

EditorWindow::EditorWindow()
    : Form("frmEdit", "mivex - editing scripts", 9468, 3732,
           {.sizable = true, .minimizeButton = true, .maximizeButton = true, .dialog = false}) {
  mnuFile.children() = {&mnuPrint, &mnuSave, &mnuBar2, &mnuExit};
  mnuEdit.children() = {&mnuCopy, &mnuCut,      &mnuPaste, &mnuBar1,
                        &mnuFind, &mnuFindNext, &mnuBar3,  &mnuSelectAll};
  mnuHelp.children() = {&mnuHelpHelp, &mnuBar0, &mnuAbout};
  menus() = {&mnuFile, &mnuEdit, &mnuHelp};
  // These stay disabled until SetEditMenus first runs; it sets them afresh whenever the File or
  // Edit menu opens.
  mnuSave.SetEnabled(false);
  mnuCopy.SetEnabled(false);
  mnuCut.SetEnabled(false);
  mnuPaste.SetEnabled(false);
  mnuFind.SetEnabled(false);
}

FindDialog::FindDialog() : Form("frmFind", "mivex - find", 3012, 1092) {}

AboutBox::AboutBox()
    : Form("frmAbout", "mivex - about", 3852, 3756,
           {.greyBackground = true, .centredPanels = true}) {
  cmdOkay.SetHelpContext(kOkayHelpContext);
}

}  // namespace mivex
