// The main window frmMivex as a model: every control with its name, kind, caption,
// position and size in twips, tab order and initial state.
#pragma once

#include "core/models/controls.h"
#include "platform/file_system.h"

namespace mivex {

// Holds the main window's controls as public members, which the handlers and the enabling update
// read and set directly. Members are built after Form and in the order written here, whatever
// order the constructor's initializer list uses.
class MainWindow : public Form {
 public:
  explicit MainWindow(FileSystem& fs);

  Label lblSourcePath{*this, "lblSourcePath", ControlKind::kLabel, {120, 120, 735, 255},
                      0,     "&Source:"};
  DriveList drvSource;
  DirList dirSource;
  Label lblDestPath{*this, "lblDestPath",  ControlKind::kLabel, {3840, 120, 1095, 255},
                    3,     "&Destination:"};
  DriveList drvDest;
  DirList dirDest;
  Label lblFilespec{*this, "lblFilespec",         ControlKind::kLabel, {7560, 120, 1575, 255},
                    6,     "&File specification:"};
  // Empty text blocks Copy and Move, but only from the next enabling update, such as the one when
  // the box loses the focus.
  TextBox txtFilespec{*this, "txtFilespec", {7560, 480, 1815, 285}, 7};
  CheckBox chkSkip{*this, "chkSkip",          ControlKind::kCheckBox, {7560, 840, 1815, 255},
                   8,     "&Ignore .TMP .BAK"};
  CheckBox chkSubdirs{*this, "chkSubdirs", ControlKind::kCheckBox, {7560, 1200, 975, 255},
                      9,     "Su&bdirs"};
  CheckBox chkLog{*this, "chkLog", ControlKind::kCheckBox, {8760, 1200, 615, 255}, 10, "Lo&g"};
  // Ticking this disables Move at once through OnUpdateClick; Copy is unaffected.
  CheckBox chkUpdate{*this, "chkUpdate", ControlKind::kCheckBox, {7560, 1560, 975, 255},
                     11,    "&Update"};
  CheckBox chkAsk{*this, "chkAsk", ControlKind::kCheckBox, {8760, 1560, 615, 255}, 12, "As&k"};
  CommandButton cmdCopy{*this, "cmdCopy", {7560, 1920, 855, 375}, 13, "&Copy"};
  CommandButton cmdMove{*this, "cmdMove", {8520, 1920, 855, 375}, 14, "&Move"};
  Label lblScripts{*this, "lblScripts", ControlKind::kLabel, {120, 2520, 1095, 255},
                   15,    "Scri&pts:"};
  // Enter here runs the named script as Execute does; the enabling update leaves Execute disabled
  // while this is empty.
  ComboBox cboScripts{*this, "cboScripts", ControlKind::kComboBox, {1320, 2520, 6135, 300}, 16};
  CommandButton cmdExecute{*this, "cmdExecute", {7560, 2520, 855, 375}, 17, "&Execute"};
  CommandButton cmdEdit{*this, "cmdEdit", {8520, 2520, 855, 375}, 18, "Edi&t"};
  // SetControlStates enables this whenever the state is not idle, and then gives it the focus.
  CommandButton cmdCancel{*this,
                          "cmdCancel",
                          {7560, 3120, 855, 375},
                          19,
                          "Cance&l",
                          /*isDefault=*/false,
                          /*isCancel=*/true};
  CommandButton cmdHelp{*this, "cmdHelp", {8520, 3120, 855, 375}, 20, "&Help"};
  CommandButton cmdExit{*this, "cmdExit", {7560, 3600, 855, 375}, 21, "E&xit"};
  CommandButton cmdAbout{*this, "cmdAbout", {8520, 3600, 855, 375}, 22, "&About"};
  // When idle, this panel shows the scripts file and the one above it the log file;
  // StartOperation's update empties both.
  Label lblDestFile{*this, "lblDestFile", ControlKind::kPanel, {1320, 3600, 6135, 255}, 23};
  Label lblSourceFile{*this, "lblSourceFile", ControlKind::kPanel, {1320, 3120, 6135, 255}, 24};
  Label lblSource{*this, "lblSource", ControlKind::kLabel, {120, 3120, 1215, 255}, 25};
  Label lblDest{*this, "lblDest", ControlKind::kLabel, {120, 3600, 1215, 255}, 26};
  // The two lines run across the whole client area: (left, top) to (width, height) as ends.
  Label Line2{*this, "Line2", ControlKind::kLine, {9480, 2400, 0, 2400}, -1};
  // Lies between the script row, whose buttons end at 2520 + 375 = 2895, and the status rows,
  // which begin at 3120.
  Label Line1{*this, "Line1", ControlKind::kLine, {0, 3000, 9480, 3000}, -1};
  // The last run's summary, whole: a window manager cuts a long caption in its middle.
  Label Line3{*this, "Line3", ControlKind::kLine, {0, 4080, 9480, 4080}, -1};
  // Ends at 4200 + 255 = 4455, which leaves 120 of the window's 4575, the same margin as at its
  // sides.
  Label lblSummary{*this, "lblSummary", ControlKind::kPanel, {120, 4200, 9240, 255}, 27};
};

}  // namespace mivex
