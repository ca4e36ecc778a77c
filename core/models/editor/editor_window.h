// The script editor frmEdit as a model: the text box that holds the scripts text
// for the whole run, and its menus.
#pragma once

#include "base/shared_state.h"
#include "core/models/controls.h"

namespace mivex {

class EditorWindow : public Form {
 public:
  EditorWindow();

  // The scripts text, with CR LF line ends; positions count CR LF as two characters.
  TextBox txtEdit{*this, "txtEdit", {0, 0, 9468, 3732}, 0, /*multiLine=*/true, MAX_SCRIPTS_LENGTH};

  MenuItem mnuFile{*this, "mnuFile", "&File"};
  MenuItem mnuPrint{*this, "mnuPrint", "&Print", "Ctrl+P"};
  MenuItem mnuSave{*this, "mnuSave", "&Save", "Ctrl+S"};
  MenuItem mnuBar2{*this, "mnuBar2", "-", "", /*separator=*/true};
  MenuItem mnuExit{*this, "mnuExit", "E&xit", "Ctrl+E"};
  MenuItem mnuEdit{*this, "mnuEdit", "&Edit"};
  MenuItem mnuCopy{*this, "mnuCopy", "&Copy", "Ctrl+C"};
  MenuItem mnuCut{*this, "mnuCut", "C&ut", "Ctrl+X"};
  MenuItem mnuPaste{*this, "mnuPaste", "&Paste", "Ctrl+V"};
  MenuItem mnuBar1{*this, "mnuBar1", "-", "", /*separator=*/true};
  MenuItem mnuFind{*this, "mnuFind", "&Find", "Ctrl+F"};
  MenuItem mnuFindNext{*this, "mnuFindNext", "Find &Next", "F3"};
  MenuItem mnuBar3{*this, "mnuBar3", "-", "", /*separator=*/true};
  MenuItem mnuSelectAll{*this, "mnuSelectAll", "Select &All", "Ctrl+A"};
  MenuItem mnuHelp{*this, "mnuHelp", "&Help"};
  MenuItem mnuHelpHelp{*this, "mnuHelpHelp", "&Help", "F1"};
  MenuItem mnuBar0{*this, "mnuBar0", "-", "", /*separator=*/true};
  MenuItem mnuAbout{*this, "mnuAbout", "&About"};
};

class FindDialog : public Form {
 public:
  FindDialog();
  Label lblFind{*this, "lblFind", ControlKind::kLabel, {120, 160, 495, 255}, 0, "Find:"};
  TextBox txtFind{*this, "txtFind", {600, 120, 2295, 285}, 1};
  CommandButton cmdOkay{*this, "cmdOkay", {1080, 600, 855, 375}, 2, "&Okay", /*isDefault=*/true};
  CommandButton cmdCancel{*this,
                          "cmdCancel",
                          {2040, 600, 855, 375},
                          3,
                          "Cance&l",
                          /*isDefault=*/false,
                          /*isCancel=*/true};
  // Loaded: the first Find after start, or after the editor's Exit unloaded it.
  bool loaded = false;
};

class AboutBox : public Form {
 public:
  AboutBox();
  Label imgAbout{*this, "imgAbout", ControlKind::kImage, {1680, 120, 384, 384}, -1};
  Label pnlProduct{*this, "pnlProduct", ControlKind::kPanel, {240, 720, 3375, 375}, 0};
  Label pnlAuthor{*this, "pnlAuthor", ControlKind::kPanel, {240, 1200, 3375, 1815}, 2};
  CommandButton cmdOkay{*this,
                        "cmdOkay",
                        {1440, 3240, 975, 375},
                        1,
                        "&OK",
                        /*isDefault=*/true,
                        /*isCancel=*/true};
  static constexpr int kOkayHelpContext = 2;
};

}  // namespace mivex
