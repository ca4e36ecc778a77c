// The main window's behaviour driven through its widgets, as a user drives it:
// the enabling rules, a Copy from the window, and the idle status.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/text.h"
#include "core/models/main/main_window_behaviour.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

class MainWindowBehaviourGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.tree.Write("c/data/report.doc", "report", 1000);
    gui.tree.Write("c/data/sub/notes.txt", "notes", 1000);
    ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
    gui.main().Show();
    SetControlStates(gui.p());
    QApplication::processEvents();
  }
  GuiProgram gui;
};

TEST_F(MainWindowBehaviourGui, EnablingRulesFollowWhatTheUserDoes) {
  auto* copy = MainWidget<QPushButton>("cmdCopy");
  auto* move = MainWidget<QPushButton>("cmdMove");
  auto* update = MainWidget<QCheckBox>("chkUpdate");
  auto* pattern = MainWidget<QLineEdit>("txtFilespec");
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_TRUE(move->isEnabled());

  // Update ticked: Move goes at once, Copy stays; cleared: Move comes back at once.
  ClickWidget(update);
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(move->isEnabled());
  ClickWidget(update);
  EXPECT_TRUE(move->isEnabled());

  // An empty file specification counts only once the box loses the focus.
  gui.main().txtFilespec.SetFocus();
  pattern->selectAll();
  PressKey(pattern, Qt::Key_Delete);
  EXPECT_EQ(gui.main().txtFilespec.text(), "");
  EXPECT_TRUE(copy->isEnabled());
  gui.main().chkSkip.SetFocus();
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(move->isEnabled());
  gui.main().txtFilespec.SetFocus();
  TypeText(pattern, "*.*");
  gui.main().chkSkip.SetFocus();
  EXPECT_TRUE(copy->isEnabled());

  // The same directory on both sides.
  ASSERT_EQ(gui.main().dirDest.SetPath("C:\\DATA"), ERR_NONE);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(move->isEnabled());
}

TEST_F(MainWindowBehaviourGui, CopyFromTheWindowCopiesTheTreeAndComesBackToCopy) {
  auto* copy = MainWidget<QPushButton>("cmdCopy");
  ClickWidget(copy);

  EXPECT_TRUE(gui.boxes.empty());
  EXPECT_EQ(gui.tree.Read("d/backup/report.doc"), "report");
  EXPECT_EQ(gui.tree.Read("d/backup/sub/notes.txt"), "notes");
  EXPECT_EQ(gui.tree.MTime("d/backup/report.doc"), 1000);
  EXPECT_EQ(gui.p().state.appState, APP_STATE_IDLE);
  EXPECT_TRUE(gui.main().cmdCopy.HasFocus());
  EXPECT_FALSE(MainWidget<QPushButton>("cmdCancel")->isEnabled());
  EXPECT_EQ(gui.main().lblSource.caption(), "Log file:");
  EXPECT_EQ(gui.main().lblDest.caption(), "Script file:");
}

TEST_F(MainWindowBehaviourGui, TheIdleStatusShowsTheLast55CharactersAsTheyAre) {
  const std::string longPath =
      "C:\\A VERY LONG DIRECTORY NAME\\ANOTHER LONG DIRECTORY NAME\\AND A THIRD\\MIVEXWIN.LOG";
  ASSERT_GT(longPath.size(), 55u);
  gui.p().state.logFilePath = longPath;
  SetControlStates(gui.p());
  QApplication::processEvents();
  std::string expected = longPath.substr(longPath.size() - 55);
  EXPECT_EQ(gui.main().lblSourceFile.caption(), expected);
  EXPECT_EQ(MainWidget<QLabel>("lblSourceFile")->text().toStdString(), expected);
}

}  // namespace
}  // namespace mivex::testing
