// What the desktop sees of the windows: the icon at every installed size, the id that
// pairs the windows with their launcher, folder lists of whole rows that tell where
// their directory lies on the host.
#include <QApplication>
#include <QListWidget>

#include "core/models/main/main_window_behaviour.h"
#include "faces/qt/widgets.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

TEST(DesktopDetailsGui, TheIconHasEveryInstalledSizeAndTheIdIsTheLaunchers) {
  GuiProgram gui;
  QList<QSize> sizes = QApplication::windowIcon().availableSizes();
  for (int size : qt::kProgramIconSizes) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  EXPECT_EQ(QGuiApplication::desktopFileName(), "org.example.mivex");
}

TEST(DesktopDetailsGui, FolderListsShowWholeRowsAndTheHostPathAsTheirTip) {
  GuiProgram gui;
  for (int i = 0; i < 20; ++i) gui.tree.MakeDir("c/data/folder " + std::to_string(i));
  ASSERT_NO_FATAL_FAILURE(PointAtDataAndBackup(gui));
  gui.main().Show();
  QApplication::processEvents();
  for (const char* name : {"dirSource", "dirDest"}) {
    SCOPED_TRACE(name);
    auto* list = MainWidget<QListWidget>(name);
    ASSERT_NE(list, nullptr);
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(list->viewport()->height() % row, 0) << list->viewport()->height() << " / " << row;
  }
  EXPECT_EQ(MainWidget<QListWidget>("dirSource")->toolTip().toStdString(), gui.tree.Path("c/data"));
  EXPECT_EQ(MainWidget<QListWidget>("dirDest")->toolTip().toStdString(), gui.tree.Path("d/backup"));
}

}  // namespace
}  // namespace mivex::testing
