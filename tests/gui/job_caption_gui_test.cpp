// The window's caption tells how far an operation is and, after it, what the run did.
#include <QPushButton>

#include "core/engine/job_progress.h"
#include "core/models/main/main_window_behaviour.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

// Sets the caption from the model twice, for the idle dry run and for a percentage, then lets a
// real copy set it, and reads the Qt window's title after each step.
TEST(JobCaptionGui, TheTitleFollowsTheCaptionAndTellsTheRunsSummary) {
  GuiProgram gui;
  gui.tree.Write("c/data/report.doc", "report", 1000);
  gui.tree.Write("c/data/sub/notes.txt", "notes", 1000);
  ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
  std::unique_ptr<FileSystem> countFs = MakePosixFileSystem(gui.drives);
  gui.p().countFs = countFs.get();
  gui.p().mode.dryRun = true;
  ShowIdleCaption(gui.p(), "");
  gui.main().Show();
  SetControlStates(gui.p());
  QApplication::processEvents();
  QWidget* window = GuiProgram::Window("frmMivex");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "mivex (dry run)");

  gui.main().SetCaption("mivex - 35%");
  EXPECT_EQ(window->windowTitle(), "mivex - 35%");
  // Must be off before the click, or the file read at the end would not have been written.
  gui.p().mode.dryRun = false;

  ClickWidget(MainWidget<QPushButton>("cmdCopy"));
  QApplication::processEvents();
  // "report" and "notes" make 6 + 5 = 11 bytes; the last digit of the seconds is left open for
  // timing.
  EXPECT_TRUE(window->windowTitle().startsWith(
      "mivex - copied 2, skipped 0, ignored 0, deleted 0, errors 0, bytes 11, time 0:00:0"))
      << window->windowTitle().toStdString();
  EXPECT_EQ(gui.tree.Read("d/backup/sub/notes.txt"), "notes");
}

}  // namespace
}  // namespace mivex::testing
