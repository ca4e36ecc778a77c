// The main window's enabling update, idle status, keys, help and the drive and
// directory lists, over real temporary directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/models/main/main_window_behaviour.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;
using testing::TestProgramOptions;

// One row of the enabling table: the fields up to scriptSelected set the window up, and the last
// three are the expected states of the Copy, Move and Execute buttons.
struct EnablingCase {
  const char* name;
  bool sameDirectories;
  const char* filespec;
  bool update;
  int16_t appState;
  bool scriptSelected;
  bool copy, move, execute;
};

TEST(MainWindowEnabling, FollowsTheDirectoriesFilespecUpdateAndActivity) {
  // Each row differs from "ready" in one input. Equal directories or an empty file specification
  // stop Copy and Move but not Execute, which needs only a selected script. Update stops Move
  // alone, and any activity stops all three.
  const EnablingCase cases[] = {
      {"ready", false, "*.*", false, APP_STATE_IDLE, true, true, true, true},
      {"no script selected", false, "*.*", false, APP_STATE_IDLE, false, true, true, false},
      {"same directories", true, "*.*", false, APP_STATE_IDLE, true, false, false, true},
      {"empty file specification", false, "", false, APP_STATE_IDLE, true, false, false, true},
      {"update ticked", false, "*.*", true, APP_STATE_IDLE, true, true, false, true},
      {"copy running", false, "*.*", false, APP_STATE_COPY, true, false, false, false},
      {"editor in use", false, "*.*", false, APP_STATE_EDIT, true, false, false, false},
  };
  for (const EnablingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    MainWindow& main = t.main();
    t.tree.MakeDir("c/SRC");
    t.tree.MakeDir("d/DST");
    t.SetDirectories("C:\\SRC", c.sameDirectories ? "C:\\SRC" : "D:\\DST");
    main.cboScripts.AddItem("Nightly");
    if (c.scriptSelected) main.cboScripts.SetListIndex(0);
    // The box needs the focus before its text changes, so that moving the focus to Help counts as
    // leaving it.
    main.txtFilespec.SetFocus();
    main.txtFilespec.SetText(c.filespec);
    main.cmdHelp.SetFocus();  // leaving the box runs the enabling update
    main.chkUpdate.SetValue(c.update);
    // Only the state is set and no work runs, so the result comes from the update alone.
    t.state().appState = c.appState;
    SetControlStates(t.p());

    bool busy = c.appState != APP_STATE_IDLE;
    EXPECT_EQ(main.cmdCopy.enabled(), c.copy);
    EXPECT_EQ(main.cmdMove.enabled(), c.move);
    EXPECT_EQ(main.cmdExecute.enabled(), c.execute);
    EXPECT_EQ(main.cmdCancel.enabled(), busy);
    // These controls follow the idle state alone, whatever the directories and the file
    // specification are. A new control that must be blocked during work belongs in this list.
    Control* idleOnly[] = {&main.cmdAbout,   &main.cmdExit,     &main.cmdEdit,    &main.cmdHelp,
                           &main.cboScripts, &main.drvSource,   &main.dirSource,  &main.drvDest,
                           &main.dirDest,    &main.txtFilespec, &main.chkSubdirs, &main.chkUpdate,
                           &main.chkSkip};
    for (Control* control : idleOnly) EXPECT_EQ(control->enabled(), !busy) << control->name();
    // Logging and asking can be switched in every state, also while a copy runs.
    EXPECT_TRUE(main.chkLog.enabled());
    EXPECT_TRUE(main.chkAsk.enabled());
    if (busy) {
      EXPECT_TRUE(main.cmdCancel.HasFocus());
      // A busy window has its idle status cleared. No operation runs here to write its own, so the
      // captions stay empty.
      EXPECT_EQ(main.lblSource.caption(), "");
      EXPECT_EQ(main.lblDestFile.caption(), "");
    } else {
      EXPECT_EQ(main.lblSource.caption(), "Log file:");
      EXPECT_EQ(main.lblDest.caption(), "Script file:");
    }
  }
}

TEST(MainWindowEnabling, TypingAloneDoesNotUpdateTheButtons) {
  TestProgram t;
  MainWindow& main = t.main();
  SetControlStates(t.p());
  // The directories a new TestProgram starts with differ, so Copy is enabled without further
  // setup.
  ASSERT_TRUE(main.cmdCopy.enabled());
  main.txtFilespec.SetFocus();
  main.txtFilespec.SetText("");
  // The button still shows the old state although the box is already empty; only leaving the box,
  // below, runs the update.
  EXPECT_TRUE(main.cmdCopy.enabled());
  main.chkSkip.SetFocus();
  EXPECT_FALSE(main.cmdCopy.enabled());
}

// A click on Update sets Move straight from the new tick and looks at nothing else. The full rule,
// which also compares the directories, applies again at the next SetControlStates.
TEST(MainWindowEnabling, UpdateSwitchesMoveAtOnceUntilTheNextUpdate) {
  TestProgram t;
  MainWindow& main = t.main();
  SetControlStates(t.p());
  ASSERT_TRUE(main.cmdMove.enabled());

  main.chkUpdate.Click();
  EXPECT_FALSE(main.cmdMove.enabled());
  EXPECT_TRUE(main.cmdCopy.enabled());
  main.chkUpdate.Click();
  EXPECT_TRUE(main.cmdMove.enabled());

  // With the two lists on the same directory only the full rule disables Move again.
  (void)main.dirDest.SetPath("C:\\");
  ASSERT_FALSE(main.cmdMove.enabled());
  main.chkUpdate.Click();
  main.chkUpdate.Click();
  EXPECT_TRUE(main.cmdMove.enabled());
  EXPECT_FALSE(main.cmdCopy.enabled());
  SetControlStates(t.p());
  EXPECT_FALSE(main.cmdMove.enabled());
}

TEST(MainWindowStatus, ShowsTheLastCharactersOfLongPathsInTheirOwnCase) {
  TestProgram t;
  std::string longPath =
      "C:\\Archive\\Projects\\Customer Records\\Quarterly Reports\\LOGS\\"
      "MIVEXWIN.LOG";
  // A path shorter than 55 characters would make size() - 55 wrap round to a huge number and
  // substr throw.
  ASSERT_GT(longPath.size(), 55u);
  t.state().logFilePath = longPath;
  t.state().scriptsFilePath = "C:\\CONFIG\\MIVEXWIN.INI";
  SetControlStates(t.p());
  // The path has 72 characters, so the first 17 are dropped and the caption starts in the middle
  // of a name, with "ts\Customer Records".
  EXPECT_EQ(t.main().lblSourceFile.caption(), longPath.substr(longPath.size() - 55));
  // A path that fits is shown whole, with only its drive letter in lower case.
  EXPECT_EQ(t.main().lblDestFile.caption(), "c:\\CONFIG\\MIVEXWIN.INI");

  // Paths outside every drive are shown as they are: no other spelling names them.
  const std::string hostLog = "/srv/Backup Logs/Nightly Runs of the Archive Server/MIVEXWIN.LOG";
  ASSERT_GT(hostLog.size(), 55u);
  t.state().logFilePath = hostLog;
  t.state().scriptsFilePath = "/home/Ann/.config/mivex/MIVEXWIN.INI";
  SetControlStates(t.p());
  EXPECT_EQ(t.main().lblSourceFile.caption(), hostLog.substr(hostLog.size() - 55));
  EXPECT_EQ(t.main().lblDestFile.caption(), "/home/Ann/.config/mivex/MIVEXWIN.INI");
}

TEST(MainWindowKeys, HelpFromButtonAndF1ReachesTheViewerWithTheHelpFile) {
  TestProgram t;
  t.state().helpFilePath = "C:\\NOWHERE\\MIVEXWIN.HLP";  // missing: still no message of ours
  t.main().cmdHelp.Click();
  EXPECT_TRUE(t.main().PressKey(Key::kF1));
  // One entry from the button and one from F1, both with the path as it was set.
  EXPECT_EQ(t.ui.helpShown, std::vector<std::string>(2, "C:\\NOWHERE\\MIVEXWIN.HLP"));
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST(MainWindowKeys, EscapeCancelsOnlyWhileBusy) {
  TestProgram t;
  SetControlStates(t.p());
  // False means that the window did not take the key: Cancel is disabled while idle, so Escape has
  // nothing to press.
  EXPECT_FALSE(t.main().PressKey(Key::kEscape));
  EXPECT_FALSE(t.p().outcome.cancelled);

  t.state().appState = APP_STATE_COPY;
  SetControlStates(t.p());
  EXPECT_TRUE(t.main().PressKey(Key::kEscape));
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  // The cancel handler sets this itself; no operation was running that could have done so.
  EXPECT_TRUE(t.p().outcome.cancelled);
  EXPECT_FALSE(t.main().cmdCancel.enabled());
}

TEST(MainWindowFilespec, FocusSelectsTheWholeText) {
  TestProgram t;
  TextBox& box = t.main().txtFilespec;
  // The text is set before the focus arrives, because gaining the focus is what selects it.
  box.SetText("*.DOC");
  box.SetFocus();
  EXPECT_EQ(box.selStart(), 0u);
  EXPECT_EQ(box.selLength(), 5u);
}

TEST(MainWindowDrives, ADriveThatIsNotReadyIsReportedAndTheListGoesBack) {
  TestProgramOptions options;
  // Drive E exists in the drive table, but its directory does not, so choosing it fails as an
  // empty drive would. The options are read when the program is built and must be filled in first.
  options.extraDrives = "E=/nonexistent/mivex-missing-drive";
  TestProgram t(options);
  MainWindow& main = t.main();
  t.tree.MakeDir("c/SRC");
  t.SetDirectories("C:\\SRC", "D:\\");
  SetControlStates(t.p());
  // Drops any message from the setup, so the count below covers the drive change alone.
  t.ui.boxes.clear();

  main.drvSource.SetDrive("E:");

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_NE(t.ui.boxes[0].text.find("Disk not ready for access"), std::string::npos)
      << t.ui.boxes[0].text;
  EXPECT_NE(t.ui.boxes[0].text.find("Drive change"), std::string::npos) << t.ui.boxes[0].text;
  // Both lists return to what they showed before: the drive list to C and the directory list to
  // C:\SRC, not to the root.
  EXPECT_EQ(main.drvSource.drive(), 'C');
  EXPECT_EQ(main.dirSource.path(), "C:\\SRC");
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
}

TEST(MainWindowDrives, ChoosingADriveShowsItsCurrentDirectory) {
  TestProgram t;
  MainWindow& main = t.main();
  t.tree.MakeDir("d/DST");
  t.SetDirectories("C:\\", "D:\\DST");
  main.drvDest.SetDrive("C:");
  EXPECT_EQ(main.dirDest.path(), "C:\\");
  EXPECT_FALSE(main.cmdCopy.enabled());  // the path change ran the enabling update
  // Going back to D: shows D:\DST again, not the root: each drive keeps its own current directory
  // while another one is shown.
  main.drvDest.SetDrive("D:");
  EXPECT_EQ(main.dirDest.path(), "D:\\DST");
  EXPECT_TRUE(main.cmdCopy.enabled());
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST(MainWindowDirectories, EnterOpensTheHighlightedEntryOrReportsItsError) {
  TestProgram t;
  MainWindow& main = t.main();
  t.tree.MakeDir("c/DATA");
  t.tree.MakeDir("c/GONE");
  // The directories were made after the window had read its list, so it has to be read again to
  // show them.
  main.dirSource.Refresh();
  const auto& entries = main.dirSource.entryPaths();
  auto indexOf = [&](const std::string& path) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == path) return static_cast<int>(i);
    }
    return -1;
  };
  // Guards the calls below, since indexOf gives -1 for a path that is not listed.
  ASSERT_GE(indexOf("C:\\DATA"), 0);
  ASSERT_GE(indexOf("C:\\GONE"), 0);

  main.dirSource.SetFocus();
  main.dirSource.SetHighlighted(indexOf("C:\\GONE"));
  // Removed on disk after it was highlighted and without a refresh, so the list still offers an
  // entry that can no longer be opened.
  std::filesystem::remove(t.tree.Path("c/GONE"));
  // The key counts as handled even though opening fails; the failure shows in the message box and
  // the unchanged path.
  EXPECT_TRUE(main.PressKey(Key::kEnter));
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_NE(t.ui.boxes[0].text.find("Drive change"), std::string::npos) << t.ui.boxes[0].text;
  EXPECT_EQ(main.dirSource.path(), "C:\\");

  main.dirSource.SetHighlighted(indexOf("C:\\DATA"));
  EXPECT_TRUE(main.PressKey(Key::kEnter));
  EXPECT_EQ(main.dirSource.path(), "C:\\DATA");
  // Still one box: opening an entry that exists reports nothing.
  EXPECT_EQ(t.ui.boxes.size(), 1u);
}

}  // namespace
}  // namespace mivex
