// A large file moved from the window onto another disk: while it copies, the window
// shows how far it is and takes a Cancel click at once.
#include <QLabel>
#include <QPushButton>

#include "core/models/main/main_window_behaviour.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/scratch_disk.h"

namespace mivex::testing {
namespace {

// Clicks Cancel (by posting the click, as the window system would deliver it) the first
// time the status label is painted with a copy's progress in it.
class CancelWhenProgressIsPainted : public QObject {
 public:
  CancelWhenProgressIsPainted(QLabel* label, QPushButton* cancel)
      : label_(label), cancel_(cancel) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && label_->text().contains('%')) {
      painted.push_back(label_->text().toStdString());
      if (painted.size() == 1) {
        QPointF centre = QPointF(cancel_->rect().center());
        QPointF global = cancel_->mapToGlobal(centre);
        QCoreApplication::postEvent(
            cancel_, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            cancel_, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                     Qt::NoButton, Qt::NoModifier));
      }
    }
    return false;
  }
  std::vector<std::string> painted;

 private:
  QLabel* label_;
  QPushButton* cancel_;
};

TEST(LargeFileGui, TheWindowShowsProgressAndCancelStopsTheFileAtOnce) {
  GuiProgram gui;
  gui.tree.Write("c/data/big.dat", std::string(40 << 20, 'b'), 1000);
  gui.tree.Write("c/data/next.txt", "next", 1000);
  // Another file system: the move copies (on one it would rename, with nothing to show).
  ScratchDisk backup(DiskKind::kTmpfs, gui.tree.Path("d/backup"), 64 * 1024);
  ASSERT_TRUE(backup.mounted()) << backup.error();
  ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
  gui.main().Show();
  SetControlStates(gui.p());
  QApplication::processEvents();

  auto* status = MainWidget<QLabel>("lblDestFile");
  CancelWhenProgressIsPainted canceller(status, MainWidget<QPushButton>("cmdCancel"));
  status->installEventFilter(&canceller);
  ClickWidget(MainWidget<QPushButton>("cmdMove"));
  status->removeEventFilter(&canceller);

  ASSERT_EQ(canceller.painted.size(), 1u) << "one piece painted, then the Cancel took";
  EXPECT_EQ(canceller.painted[0], "d:\\backup\\big.dat  8 of 40 MB, 20%");
  // The file counts as not copied: its source stays, no copy and no temporary file is left,
  // and nothing after it was touched.
  EXPECT_TRUE(gui.tree.Exists("c/data/big.dat"));
  EXPECT_TRUE(gui.tree.Exists("c/data/next.txt"));
  EXPECT_EQ(gui.tree.List("d/backup"), std::vector<std::string>{});
  EXPECT_EQ(gui.p().state.appState, APP_STATE_IDLE);
  EXPECT_TRUE(gui.boxes.empty());
}

}  // namespace
}  // namespace mivex::testing
