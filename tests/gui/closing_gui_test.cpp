// Closing the main window, by its close box or by the session's signals, while work runs
// or while the editor holds unsaved scripts: nothing running or typed is dropped unseen.
#include <signal.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/models/main/main_window_behaviour.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

// Does what is asked (a close, a signal) once, the first time the status label is
// painted with a copy's progress in it: the large file is then half copied.
class OnFirstProgress : public QObject {
 public:
  OnFirstProgress(QLabel* label, std::function<void()> action)
      : label_(label), action_(std::move(action)) {
    label_->installEventFilter(this);
  }
  ~OnFirstProgress() override { label_->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && label_->text().contains('%') &&
        !done) {
      done = true;
      action_();
    }
    return false;
  }
  bool done = false;

 private:
  QLabel* label_;
  std::function<void()> action_;
};

class ClosingGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.tree.Write("c/data/big.dat", std::string(40 << 20, 'b'), 1000);
    gui.tree.Write("c/data/next.txt", "next", 1000);
    ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
    gui.main().Show();
    gui.main().chkLog.SetValue(true);
    SetControlStates(gui.p());
    QApplication::processEvents();
  }

  // The move ran until the close came, and no further: the half-made copy is gone, both
  // sources stay, and the log tells the cancel before its end.
  void ExpectCancelledMoveAndEnd() {
    EXPECT_TRUE(gui.face->programEnded());
    EXPECT_EQ(gui.face->endStatus(), EXIT_CANCELLED);
    EXPECT_TRUE(gui.tree.Exists("c/data/big.dat"));
    EXPECT_TRUE(gui.tree.Exists("c/data/next.txt"));
    EXPECT_EQ(gui.tree.List("d/backup"), std::vector<std::string>{});
    const std::string log = gui.tree.Read("c/MIVEXWIN.LOG");
    const size_t cancelled = log.find("Operation cancelled by user");
    ASSERT_NE(cancelled, std::string::npos) << log;
    EXPECT_NE(log.find("Log stopped:", cancelled), std::string::npos) << log;
    EXPECT_NE(gui.main().lblSummary.caption().find("(cancelled)"), std::string::npos)
        << gui.main().lblSummary.caption();
  }

  GuiProgram gui;
};

TEST_F(ClosingGui, TheCloseBoxDuringALargeMoveCancelsItAndThenEndsTheProgram) {
  QWidget* window = GuiProgram::Window("frmMivex");
  ASSERT_NE(window, nullptr);
  OnFirstProgress closer(MainWidget<QLabel>("lblDestFile"), [window] {
    // As the window system delivers the close box: a close event, some time later.
    QCoreApplication::postEvent(window, new QCloseEvent);
  });
  ClickWidget(MainWidget<QPushButton>("cmdMove"));
  ASSERT_TRUE(closer.done);
  ExpectCancelledMoveAndEnd();
  // One cancel, however often the window was asked to close meanwhile.
  const std::string log = gui.tree.Read("c/MIVEXWIN.LOG");
  EXPECT_EQ(log.find("Operation cancelled by user"), log.rfind("Operation cancelled by user"));
}

class ClosingGuiSignal : public ClosingGui, public ::testing::WithParamInterface<int> {};

TEST_P(ClosingGuiSignal, TheSessionsSignalCancelsAndEndsAsTheCloseBoxDoes) {
  const int signal = GetParam();
  OnFirstProgress signaller(MainWidget<QLabel>("lblDestFile"), [signal] { raise(signal); });
  ClickWidget(MainWidget<QPushButton>("cmdMove"));
  ASSERT_TRUE(signaller.done);
  ExpectCancelledMoveAndEnd();
}

INSTANTIATE_TEST_SUITE_P(TermAndHangUp, ClosingGuiSignal, ::testing::Values(SIGTERM, SIGHUP));

TEST(ClosingGuiBox, ASignalWhileAQuestionIsOpenAnswersItSafelyAndEnds) {
  GuiProgram gui({}, false, /*realMessageBoxes=*/true);
  gui.tree.Write("c/data/a.txt", "a", 1000);
  ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
  gui.main().Show();
  gui.main().chkAsk.SetValue(true);
  SetControlStates(gui.p());
  QApplication::processEvents();
  bool boxSeen = false;
  // The question "Copy ...?" is open when the session ends.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!boxSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
      boxSeen = true;
      raise(SIGTERM);
    }
  });
  poll.start(0);
  ClickWidget(MainWidget<QPushButton>("cmdMove"));
  QApplication::processEvents();
  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(gui.face->programEnded());
  EXPECT_EQ(gui.face->endStatus(), EXIT_CANCELLED);
  EXPECT_TRUE(gui.tree.Exists("c/data/a.txt"));
  EXPECT_EQ(gui.tree.List("d/backup"), std::vector<std::string>{});
}

TEST(ClosingGuiBox, ASignalBesideNoWorkLeavesTheSaveQuestionToTheUser) {
  GuiProgram gui({}, false, /*realMessageBoxes=*/true);
  ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
  gui.main().Show();
  gui.p().editor.txtEdit.SetText("script=typed\r\n");
  gui.p().state.scriptsChanged = true;
  QApplication::processEvents();
  bool signalled = false;
  bool openAfterSignal = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (!signalled) {
      signalled = true;
      raise(SIGTERM);
      return;
    }
    // The question outlived the signal; the user saves.
    openAfterSignal = true;
    for (QAbstractButton* button : box->buttons()) {
      if (box->standardButton(button) == QMessageBox::Yes) button->click();
    }
  });
  poll.start(0);
  GuiProgram::Window("frmMivex")->close();
  QApplication::processEvents();
  EXPECT_TRUE(openAfterSignal);
  EXPECT_TRUE(gui.face->programEnded());
  EXPECT_NE(gui.tree.Read("c/MIVEXWIN.INI").find("script=typed"), std::string::npos);
}

TEST(ClosingGuiScripts, ClosingWithUnsavedScriptsAsksToSaveThem) {
  struct Case {
    int answer;
    bool ends;
    bool saved;
  };
  for (const Case& c :
       {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
    SCOPED_TRACE(c.answer);
    GuiProgram gui;
    ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
    gui.main().Show();
    gui.p().editor.txtEdit.SetText("script=typed\r\nCOPY C:\\DATA\\*.* D:\\BACKUP\r\n");
    gui.p().state.scriptsChanged = true;
    QApplication::processEvents();
    gui.answers = {c.answer};
    QWidget* window = GuiProgram::Window("frmMivex");
    ASSERT_NE(window, nullptr);
    window->close();
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_NE(gui.boxes[0].text.find("has changed"), std::string::npos) << gui.boxes[0].text;
    EXPECT_EQ(ButtonsOf(gui.boxes[0].style).count, 3) << "Yes, No and Cancel";
    EXPECT_EQ(gui.face->programEnded(), c.ends);
    EXPECT_EQ(gui.tree.Exists("c/MIVEXWIN.INI") &&
                  gui.tree.Read("c/MIVEXWIN.INI").find("script=typed") != std::string::npos,
              c.saved);
  }
}

}  // namespace
}  // namespace mivex::testing
