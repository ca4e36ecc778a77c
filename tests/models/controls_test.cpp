/*
 * Exercises the window models with no window on the screen: cases call the setters, clicks and
 * keys a user's action would lead to, and count the handlers that run. onChange tells the program
 * that a value changed, while onView tells whatever draws the control. Controls are built on a
 * Form, which then passes focus, keys, shortcuts and close requests to them. The drive and
 * directory lists work on a test disk tree and put off reading it until their contents are asked
 * for.
 */
#include "core/models/controls.h"

#include <gtest/gtest.h>

#include "platform/file_system_wrapper.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

// A setter compares with the present value first, so setting true twice counts once. Click flips
// the box back to false for the second change, and the view is told as often as the program.
TEST(Controls, HandlersRunOnceForAChangeAndNeverForTheSameValue) {
  Form form("frmTest", "test", 100, 100);
  CheckBox box(form, "chkTest", ControlKind::kCheckBox, {}, 0, "&Test");
  TextBox text(form, "txtTest", {}, 1);
  ComboBox combo(form, "cboTest", ControlKind::kComboBox, {}, 2);
  int boxChanges = 0, textChanges = 0, comboChanges = 0, views = 0;
  box.onChange = [&] { ++boxChanges; };
  box.onView = [&](ControlChange) { ++views; };
  text.onChange = [&] { ++textChanges; };
  combo.onChange = [&] { ++comboChanges; };

  box.SetValue(true);
  box.SetValue(true);
  box.Click();
  EXPECT_EQ(boxChanges, 2);
  EXPECT_EQ(views, 2);
  EXPECT_FALSE(box.value());

  text.SetText("*.*");
  text.SetText("*.*");
  EXPECT_EQ(textChanges, 1);

  // Adding items selects nothing and is no change; the two counted come from the moves to index 0
  // and index 1.
  combo.AddItem("Backup");
  combo.AddItem("Nightly");
  combo.SetListIndex(0);
  combo.SetListIndex(0);
  combo.SetListIndex(1);
  EXPECT_EQ(comboChanges, 2);
  EXPECT_EQ(combo.text(), "Nightly");
  // Clearing drops the selected text as well, which counts as a third change.
  combo.Clear();
  EXPECT_EQ(combo.text(), "");
  EXPECT_EQ(comboChanges, 3);

  box.SetEnabled(false);
  box.Click();
  EXPECT_EQ(boxChanges, 2);  // a disabled box does not take clicks
}

// Asking for the focus twice runs the handler once. onLostFocus runs when the button takes over,
// not before, and a refused request leaves the focus with its present owner.
TEST(Controls, FocusRunsTheTextBoxHandlersAndSkipsDisabledControls) {
  Form form("frmTest", "test", 100, 100);
  TextBox first(form, "txtFirst", {}, 0);
  CommandButton button(form, "cmdGo", {}, 1, "&Go");
  Label label(form, "lblInfo", ControlKind::kLabel, {}, -1, "Info");
  std::string events;
  first.onGotFocus = [&] { events += "got;"; };
  first.onLostFocus = [&] { events += "lost;"; };

  first.SetFocus();
  first.SetFocus();
  button.SetFocus();
  EXPECT_EQ(events, "got;lost;");
  EXPECT_TRUE(button.HasFocus());

  label.SetFocus();  // labels take no focus
  first.SetEnabled(false);
  first.SetFocus();
  EXPECT_TRUE(button.HasFocus());
}

// The limit is on the resulting length. "abc" with "de" makes exactly 5 and passes; another "f"
// would make 6 and is refused whole, leaving the text alone. Replacing four characters by two
// gives 5 - 4 + 2 = 3.
TEST(Controls, TextBoxRefusesTypingBeyondItsMaximumLength) {
  Form form("frmTest", "test", 100, 100);
  TextBox box(form, "txtEdit", {}, 0, /*multiLine=*/true, /*maxLength=*/5);
  box.SetText("abc");
  box.SetSelection(3, 0);
  EXPECT_TRUE(box.ReplaceSelection("de"));
  EXPECT_FALSE(box.ReplaceSelection("f"));
  EXPECT_EQ(box.text(), "abcde");
  box.SetSelection(1, 10);  // clamped to the text
  EXPECT_EQ(box.selLength(), 4u);
  EXPECT_TRUE(box.ReplaceSelection("XY"));  // shrinking is always allowed
  EXPECT_EQ(box.text(), "aXY");
}

TEST(Controls, DirListReportsThePathModelAndKeepsEachDrivesCurrentDirectory) {
  testing::TestProgram t;
  t.tree.MakeDir("c/Data/Sub");
  t.tree.MakeDir("c/Data/Another");
  t.tree.MakeDir("c/Data/.config");  // an ordinary directory, shown like the others
  DirList& list = t.main().dirSource;
  int changes = 0;
  list.onChange = [&] { ++changes; };

  // The path is matched without regard to case, and the list then reports the spelling on the
  // disk.
  ASSERT_EQ(list.SetPath("c:\\data\\SUB"), ERR_NONE);
  EXPECT_EQ(list.path(), "C:\\Data\\Sub");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.SetPath("C:\\DATA\\sub"), ERR_NONE);  // the same directory: no change
  EXPECT_EQ(changes, 1);

  ASSERT_EQ(list.SetPath("C:\\Data"), ERR_NONE);
  // The entries begin with the open directories from the root down to the current one, here two,
  // and its subdirectories follow in order. Three subdirectories make five entries.
  ASSERT_EQ(list.openEntries(), 2);
  EXPECT_EQ(list.entryPaths()[0], "C:\\");
  EXPECT_EQ(list.entryPaths()[1], "C:\\Data");
  ASSERT_EQ(list.entryPaths().size(), 5u);
  EXPECT_EQ(list.entryPaths()[2], "C:\\Data\\.config");
  EXPECT_EQ(list.entryPaths()[3], "C:\\Data\\Another");
  EXPECT_EQ(list.entryPaths()[4], "C:\\Data\\Sub");
  // The index counts the open entries too, so 4 is Sub and not a fifth subdirectory.
  list.SetHighlighted(4);
  ASSERT_EQ(list.OpenHighlighted(), ERR_NONE);
  EXPECT_EQ(list.path(), "C:\\Data\\Sub");

  // Another drive and back: a bare drive goes to that drive's current directory.
  ASSERT_EQ(list.SetPath("D:"), ERR_NONE);
  EXPECT_EQ(list.path(), "D:\\");
  ASSERT_EQ(list.SetPath("c:"), ERR_NONE);
  EXPECT_EQ(list.path(), "C:\\Data\\Sub");

  // Failures leave everything as it was.
  int before = changes;
  // A missing directory and an empty path give the same error, a drive that is not there gives
  // another. The list must keep its path and run no onChange in either case.
  EXPECT_EQ(list.SetPath("C:\\Missing"), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(list.SetPath(""), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(list.SetPath("Q:\\"), ERR_DEVICE_UNAVAILABLE);
  EXPECT_EQ(list.path(), "C:\\Data\\Sub");
  EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace mivex

namespace mivex {
namespace {

// A small dialog: a label first in tab order, a text box, OK (default) and Cancel.
struct KeyDialog {
  // Declared ahead of the controls because their initializers take a reference to it; members are
  // built in this order and destroyed in reverse, so the form outlives them.
  Form form{"frmKeys", "keys", 100, 100};
  Label label{form, "lblName", ControlKind::kLabel, {}, 0, "&Name:"};
  TextBox name{form, "txtName", {}, 1};
  TextBox notes{form, "txtNotes", {}, 2, /*multiLine=*/true};
  CommandButton okay{form, "cmdOkay", {}, 3, "OK", /*isDefault=*/true};
  CommandButton cancel{form, "cmdCancel", {}, 4, "Cancel", false, /*isCancel=*/true};
  std::vector<std::string> clicks;
  // The handlers record the click and do not hide the form, so a case can tell a click on Cancel
  // from a real close.
  KeyDialog() {
    okay.onClick = [this] { clicks.push_back("okay"); };
    cancel.onClick = [this] { clicks.push_back("cancel"); };
  }
};

// Counts what the drive and directory lists read of the disks.
class CountingFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  // Counts the call and passes it on, so the lists see the same disks as without the counter.
  std::vector<DriveInfo> Drives() override {
    ++drives;
    return FileSystemWrapper::Drives();
  }
  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override {
    ++listings;
    return FileSystemWrapper::ListEntries(directory, pattern, files, directories);
  }
  int drives = 0;
  int listings = 0;
};

// SetPath and the refreshes just mark contents as out of date and tell the view. Reading happens
// at the first entryPaths or drives call, and the result is kept until the next refresh or change
// of path.
TEST(Controls, TheDriveAndDirectoryListsReadTheDisksOnlyWhenShown) {
  testing::TestProgram t;
  t.tree.MakeDir("c/Data/Sub");
  CountingFileSystem fs(t.fs);
  Form form("frmTest", "test", 100, 100);
  DriveList drives(form, "drvTest", {}, 0, fs);
  DirList list(form, "dirTest", {}, 1, fs);
  int itemChanges = 0;
  // Adds 1 for a change of items and 0 for other changes.
  list.onView = [&](ControlChange change) { itemChanges += change == ControlChange::kItems; };
  ASSERT_EQ(list.SetPath("C:\\Data"), ERR_NONE);
  list.Refresh();
  drives.RefreshDrives();
  // A run without a window reads none of it.
  EXPECT_EQ(fs.drives, 0);
  EXPECT_EQ(fs.listings, 0);
  EXPECT_EQ(itemChanges, 2);
  EXPECT_EQ(list.openEntries(), 2);

  EXPECT_EQ(list.entryPaths(), (std::vector<std::string>{"C:\\", "C:\\Data", "C:\\Data\\Sub"}));
  EXPECT_EQ(list.hostPath(), t.tree.Path("c/Data"));
  ASSERT_FALSE(drives.drives().empty());
  EXPECT_EQ(drives.drives().front().letter, 'C');
  EXPECT_EQ(fs.drives, 1);
  // One listing although entries and host path were both asked for, as one drive read served both
  // calls of drives.
  EXPECT_EQ(fs.listings, 1);

  t.tree.MakeDir("c/Data/New");
  // The new directory shows up only because of this call. New sorts before Sub, giving four
  // entries with New at index 2.
  list.Refresh();
  EXPECT_EQ(list.entryPaths().back(), "C:\\Data\\Sub");
  EXPECT_EQ(list.entryPaths().size(), 4u);
  list.SetHighlighted(2);
  ASSERT_EQ(list.OpenHighlighted(), ERR_NONE);
  EXPECT_EQ(list.path(), "C:\\Data\\New");
  // The two entryPaths calls after the refresh shared one listing, and opening the highlighted
  // entry used the kept list without reading again.
  EXPECT_EQ(fs.listings, 2);
}

// PressKey returns whether the form used the key; false leaves it to the control. Enter in the
// one-line box goes to the default button, but a focused button comes before the default one. That
// makes three clicks in all, the refused Escape adding none.
TEST(FormKeys, TheWindowsKeysActOnItsButtonsAndTheFocusedControl) {
  KeyDialog d;
  d.form.Show();
  EXPECT_TRUE(d.name.HasFocus());  // the label takes no focus
  EXPECT_TRUE(d.form.PressKey(Key::kEnter));
  EXPECT_TRUE(d.form.PressKey(Key::kEscape));
  EXPECT_EQ(d.clicks, (std::vector<std::string>{"okay", "cancel"}));

  // Enter in a multi-line box is the box's own; a focused button is clicked.
  d.notes.SetFocus();
  EXPECT_FALSE(d.form.PressKey(Key::kEnter));
  d.cancel.SetFocus();
  EXPECT_TRUE(d.form.PressKey(Key::kEnter));
  EXPECT_EQ(d.clicks.back(), "cancel");

  // A disabled cancel button takes no Escape.
  d.cancel.SetEnabled(false);
  EXPECT_FALSE(d.form.PressKey(Key::kEscape));
  EXPECT_EQ(d.clicks.size(), 3u);
}

// A control without a help context of its own asks for 0, the contents. The okay button, given
// context 2, asks for that.
TEST(FormKeys, F1AsksForTheFocusedControlsTopicElseTheContents) {
  KeyDialog d;
  std::vector<int> asked;
  EXPECT_FALSE(d.form.PressKey(Key::kF1));  // nobody to ask
  d.form.onHelp = [&](int context) { asked.push_back(context); };
  d.okay.SetHelpContext(2);
  d.name.SetFocus();
  EXPECT_TRUE(d.form.PressKey(Key::kF1));
  d.okay.SetFocus();
  EXPECT_TRUE(d.form.PressKey(Key::kF1));
  EXPECT_EQ(asked, (std::vector<int>{0, 2}));
}

// The cases go from Cancel, to a disabled Cancel where the form simply hides, to a close handler.
// Once a handler is set, the form no longer hides itself, and staying open is the handler's
// decision.
TEST(FormKeys, TheCloseBoxAsksTheHandlerElseCancelsElseHides) {
  KeyDialog d;
  d.form.Show();
  d.form.RequestClose();
  EXPECT_EQ(d.clicks, std::vector<std::string>{"cancel"});
  EXPECT_TRUE(d.form.visible());  // Cancel's handler decides, and keeps it open
  d.cancel.SetEnabled(false);
  d.form.RequestClose();
  EXPECT_FALSE(d.form.visible());
  int requests = 0;
  d.form.onCloseRequest = [&] { ++requests; };
  d.form.Show();
  d.form.RequestClose();
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(d.form.visible());
}

TEST(FormKeys, AShortcutRunsItsMenusEnablingUpdateFirst) {
  Form form("frmMenus", "menus", 100, 100);
  MenuItem edit(form, "mnuEdit", "&Edit");
  MenuItem copy(form, "mnuCopy", "&Copy", "Ctrl+C");
  MenuItem bar(form, "mnuBar", "-", "", /*separator=*/true);
  // The menus hold pointers, so the items must live as long as the form uses them.
  edit.children() = {&copy, &bar};
  form.menus() = {&edit};
  bool selection = false;
  int updates = 0, copies = 0;
  edit.onOpen = [&] {
    ++updates;
    copy.SetEnabled(selection);
  };
  copy.onClick = [&] { ++copies; };
  // Left disabled on purpose: the shortcut works below because onOpen runs first and enables the
  // item from the current selection.
  copy.SetEnabled(false);

  selection = true;  // changed since the menu was last opened
  EXPECT_TRUE(form.PressShortcut("Ctrl+C"));
  EXPECT_EQ(copies, 1);
  selection = false;
  EXPECT_FALSE(form.PressShortcut("Ctrl+C"));
  EXPECT_EQ(copies, 1);
  // The refused shortcut also ran the update, since that is how it found the item disabled. An
  // unknown shortcut belongs to no menu and runs none.
  EXPECT_EQ(updates, 2);
  EXPECT_FALSE(form.PressShortcut("Ctrl+Q"));
  EXPECT_EQ(updates, 2);
}

}  // namespace
}  // namespace mivex
