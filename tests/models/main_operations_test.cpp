// Copy, Move, Cancel and Execute started from the main window's buttons, run over
// real temporary trees with the real engine, log and interpreter.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/models/main/main_window_behaviour.h"
#include "platform/posix/posix_file_system.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

// Compares whole strings with case, so a path must be spelled just as the list spells it. An empty
// list gives false.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const auto& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

// Takes every listed entry with a dot in its name for a file: F07.TXT counts, a directory such as
// SUB does not. Test files therefore need an extension, and directories must have no dot.
int CountFiles(const TestProgram& t, const std::string& relative) {
  int files = 0;
  for (const auto& entry : t.tree.List(relative)) {
    if (entry.find('.') != std::string::npos) ++files;
  }
  return files;
}

// What the window looked like the first time the work let input through.
struct BusyView {
  bool seen = false;
  // Each default is the opposite of what the test expects, so a field that is never filled in
  // fails its check.
  bool pointerBusy = false, cancelEnabled = false, cancelFocused = false, copyEnabled = true;
  bool exitEnabled = true, logEnabled = false, askEnabled = false;
};

// The view of the busy window is taken inside the copy, through onDoEvents, and compared after it
// together with the files and the idle window.
TEST(MainWindowCopy, CopiesTheTreeAndReturnsToTheIdleWindow) {
  TestProgram t;
  MainWindow& main = t.main();
  t.tree.Write("c/SRC/A.TXT", "alpha");
  t.tree.Write("c/SRC/SUB/B.TXT", "beta");
  t.tree.MakeDir("d/DST");
  t.state().logFilePath = "C:\\MIVEXWIN.LOG";
  t.SetDirectories("C:\\SRC", "D:\\DST");
  main.cmdCopy.SetFocus();
  BusyView busy;
  // Click returns only when the copy is over, so the captured locals outlive every call of this
  // function.
  t.ui.onDoEvents = [&] {
    // Later calls would overwrite the first view, so they return here.
    if (busy.seen) return;
    // The values are matched to the fields by position and must keep the order of BusyView.
    busy = {true,
            t.ui.busy,
            main.cmdCancel.enabled(),
            main.cmdCancel.HasFocus(),
            main.cmdCopy.enabled(),
            main.cmdExit.enabled(),
            main.chkLog.enabled(),
            main.chkAsk.enabled()};
  };

  main.cmdCopy.Click();

  EXPECT_EQ(t.tree.Read("d/DST/A.TXT"), "alpha");
  EXPECT_EQ(t.tree.Read("d/DST/SUB/B.TXT"), "beta");
  ASSERT_TRUE(busy.seen);
  EXPECT_TRUE(busy.pointerBusy);
  EXPECT_TRUE(busy.cancelEnabled);
  EXPECT_TRUE(busy.cancelFocused);
  EXPECT_FALSE(busy.copyEnabled);
  EXPECT_FALSE(busy.exitEnabled);
  EXPECT_TRUE(busy.logEnabled);
  EXPECT_TRUE(busy.askEnabled);

  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  EXPECT_FALSE(t.ui.busy);
  EXPECT_TRUE(main.cmdCopy.HasFocus());
  EXPECT_FALSE(main.cmdCancel.enabled());
  EXPECT_EQ(main.lblSource.caption(), "Log file:");
  // Only the drive letter is put in lower case; the rest of the path keeps its own.
  EXPECT_EQ(main.lblSourceFile.caption(), "c:\\MIVEXWIN.LOG");
  EXPECT_EQ(main.lblDest.caption(), "Script file:");
  EXPECT_TRUE(Contains(main.dirDest.entryPaths(), "D:\\DST\\SUB"));  // lists refreshed
  EXPECT_TRUE(t.ui.boxes.empty());
}

// A mounted disk stands in for a removable drive. Open files and directories are looked for after
// each run, and at the end the disk must let itself be unmounted.
TEST(MainWindowCopy, HoldsNothingOfADriveOpenBetweenRuns) {
  TestProgram t;
  testing::ScratchDisk usb(testing::DiskKind::kExt4WholeSeconds, t.tree.Path("d/USB"));
  ASSERT_TRUE(usb.mounted()) << usb.error();
  // The count of the source tree has a file system of its own, as the program has.
  std::unique_ptr<FileSystem> countFs = MakePosixFileSystem(t.drives);
  // Hands over a bare pointer; the unique_ptr above keeps the ownership.
  t.p().countFs = countFs.get();
  // Enough files that copies are made ahead and new files are made ready in advance.
  for (int i = 0; i < 64; ++i) t.tree.Write("c/SRC/F" + std::to_string(i) + ".TXT", "x");
  t.tree.Write("c/SRC/SUB/B.TXT", "beta");
  t.SetDirectories("C:\\SRC", "D:\\USB");
  for (int run = 0; run < 2; ++run) {  // the second run finds everything there
    t.main().cmdCopy.Click();
    EXPECT_EQ(t.tree.Read("d/USB/SUB/B.TXT"), "beta");
    EXPECT_EQ(t.tree.OpenInside(), std::vector<std::string>{}) << "after run " << run;
  }
  // Browsing the lists between runs keeps nothing open either.
  ASSERT_EQ(t.main().dirDest.SetPath("D:\\USB\\SUB"), ERR_NONE);
  EXPECT_EQ(t.tree.OpenInside(), std::vector<std::string>{});
  // Without flags, umount2 fails with EBUSY while anything on the disk is still open, so the
  // system itself confirms what OpenInside reports.
  EXPECT_EQ(umount2(t.tree.Path("d/USB").c_str(), 0), 0) << std::strerror(errno);
}

TEST(MainWindowCopy, ClearsTheSkipListsAScriptLeftBehind) {
  TestProgram t;
  t.tree.Write("c/SRC/KEEP.DOC", "doc");
  t.tree.MakeDir("d/DST");
  // Put in directly, as if an earlier script had set it. If a copy started from the button did not
  // clear the list, KEEP.DOC would be skipped.
  t.state().skipTypeList[0] = ".DOC";
  t.SetDirectories("C:\\SRC", "D:\\DST");
  t.main().cmdCopy.Click();
  EXPECT_TRUE(t.tree.Exists("d/DST/KEEP.DOC"));
}

TEST(MainWindowCopy, MoveWithFocusBackOnMove) {
  TestProgram t;
  t.tree.Write("c/SRC/A.TXT", "alpha");
  t.tree.MakeDir("d/DST");
  t.SetDirectories("C:\\SRC", "D:\\DST");
  t.main().cmdMove.Click();
  EXPECT_TRUE(t.tree.Exists("d/DST/A.TXT"));
  EXPECT_FALSE(t.tree.Exists("c/SRC/A.TXT"));
  EXPECT_TRUE(t.main().cmdMove.HasFocus());
}

// Cancels from inside the copy once three files have arrived. The number of files found at that
// moment must also be the final number.
TEST(MainWindowCancel, StopsACopyAfterTheCurrentFileAndLogsIt) {
  TestProgram t;
  MainWindow& main = t.main();
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    // Two digits keep every name the same length, F00.TXT to F39.TXT.
    std::snprintf(name, sizeof name, "c/SRC/F%02d.TXT", i);
    t.tree.Write(name, "content");
  }
  t.tree.MakeDir("d/DST");
  t.state().logFilePath = "C:\\MIVEXWIN.LOG";
  t.SetDirectories("C:\\SRC", "D:\\DST");
  main.chkLog.SetValue(true);
  // Minus one means not cancelled yet, which also makes sure that Cancel is clicked only once.
  int copiedAtCancel = -1;
  t.ui.onDoEvents = [&] {
    int copied = CountFiles(t, "d/DST");
    if (copiedAtCancel < 0 && copied >= 3) {
      copiedAtCancel = copied;
      main.cmdCancel.Click();
    }
  };

  main.cmdCopy.Click();

  ASSERT_GE(copiedAtCancel, 3);
  // Shows that the cancel came in the middle; with all 40 files copied, the equal counts below
  // would prove nothing.
  EXPECT_LT(copiedAtCancel, kFiles);
  EXPECT_EQ(CountFiles(t, "d/DST"), copiedAtCancel);
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  // The outcome keeps the cancel after the state has gone back to idle.
  EXPECT_TRUE(t.p().outcome.cancelled);
  EXPECT_TRUE(main.cmdCopy.HasFocus());
  EXPECT_EQ(main.lblSource.caption(), "Log file:");
  EXPECT_FALSE(t.ui.busy);
  main.chkLog.SetValue(false);
  EXPECT_NE(t.tree.Read("c/MIVEXWIN.LOG").find("Operation cancelled by user\r\n"),
            std::string::npos);
}

TEST(MainWindowCancel, AClickQueuedDuringWorkStartsNothing) {
  TestProgram t;
  t.tree.Write("c/SRC/A.TXT", "alpha");
  t.tree.Write("c/SRC/B.TXT", "beta");
  t.tree.MakeDir("d/DST");
  t.SetDirectories("C:\\SRC", "D:\\DST");
  int nested = 0;
  t.ui.onDoEvents = [&] {
    // The first call sees 0 and goes on, and later ones return. Because the count goes up before
    // the handlers run, a handler that let input through could not start this again.
    if (nested++ > 0) return;
    // The buttons are disabled during work, so the handlers are called directly, as a click from
    // before the disabling would reach them. Both must return without touching the running copy or
    // its state.
    OnMoveClick(t.p());
    OnExecute(t.p());
    EXPECT_EQ(t.state().appState, APP_STATE_COPY);
  };
  t.main().cmdCopy.Click();
  EXPECT_TRUE(t.tree.Exists("d/DST/B.TXT"));  // the copy ran to its end
  EXPECT_TRUE(t.tree.Exists("c/SRC/A.TXT"));  // and no move ran inside it
  EXPECT_TRUE(t.main().cmdCopy.HasFocus());
}

TEST(MainWindowCancel, ReturnsTheWindowToIdleWhileTheEditorIsOpen) {
  TestProgram t;
  t.main().cmdEdit.Click();
  EXPECT_EQ(t.state().appState, APP_STATE_EDIT);
  EXPECT_TRUE(t.p().editor.visible());
  SetControlStates(t.p());  // something ran the enabling update meanwhile
  ASSERT_FALSE(t.main().cmdExit.enabled());
  // No work is running in this state, so Cancel only brings back the idle state and its enabling.
  // It does not close the editor.
  t.main().cmdCancel.Click();
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  EXPECT_TRUE(t.main().cmdExit.enabled());
  EXPECT_TRUE(t.p().editor.visible());
}

// Fills the editor's text box and the script list without any file, because Execute takes the
// script from the text in the box. The name must match a "script=" line in scripts, and the item
// must be added before index 0 can be selected.
void SelectScript(TestProgram& t, const std::string& scripts, const std::string& name) {
  t.p().editor.txtEdit.SetText(scripts);
  t.main().cboScripts.Clear();
  t.main().cboScripts.AddItem(name);
  t.main().cboScripts.SetListIndex(0);
}

TEST(MainWindowExecute, RunsTheEditedTextAndPutsTheFocusOnTheScriptList) {
  TestProgram t;
  t.tree.Write("c/SRC/A.TXT", "alpha");
  t.tree.MakeDir("d/DST");
  SelectScript(t, "script=Backup\r\nCOPY C:\\SRC\\*.* D:\\DST\r\nSCRIPTEND\r\n", "Backup");
  t.main().cmdEdit.Click();  // Execute may be pressed beside the open editor
  ASSERT_TRUE(t.main().cmdExecute.enabled());

  t.main().cmdExecute.Click();

  EXPECT_TRUE(t.tree.Exists("d/DST/A.TXT"));
  // Execute closes the editor that was open beside it, and the window ends up idle, not back in
  // the editing state.
  EXPECT_FALSE(t.p().editor.visible());
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  EXPECT_TRUE(t.main().cboScripts.HasFocus());
  EXPECT_EQ(t.main().lblScripts.caption(), "Scri&pts:");
  EXPECT_FALSE(t.ui.busy);
  EXPECT_FALSE(t.ui.endedProgram);
}

TEST(MainWindowExecute, EnterInTheScriptListRunsIt) {
  TestProgram t;
  // The script does nothing but change one setting, so the check box shows whether it ran.
  SelectScript(t, "script=Quick\r\nSUBDIRS=N\r\nSCRIPTEND\r\n", "Quick");
  // The box must start ticked, or finding it unticked afterwards would prove nothing.
  ASSERT_TRUE(t.main().chkSubdirs.value());
  // Stops the test if no handler is set, before the next line calls it.
  ASSERT_TRUE(t.main().cboScripts.onKeyEnter);
  t.main().cboScripts.onKeyEnter();
  EXPECT_FALSE(t.main().chkSubdirs.value());
  EXPECT_TRUE(t.main().cboScripts.HasFocus());
}

TEST(MainWindowExecute, TerminateEndsTheProgramAndQuitsHelp) {
  TestProgram t;
  // The script needs no SCRIPTEND, since TERMINATE ends the program before the text runs out.
  SelectScript(t, "script=Quit\r\nTERMINATE\r\n", "Quit");
  t.main().cmdExecute.Click();
  EXPECT_TRUE(t.ui.endedProgram);
  EXPECT_EQ(t.ui.helpQuits, 1);
  // Ending through a script asks nothing, unlike the editor's close box.
  EXPECT_TRUE(t.ui.boxes.empty());
}

}  // namespace
}  // namespace mivex
