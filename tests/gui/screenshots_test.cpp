// Not a test: pictures of the windows for the documentation. Runs only when asked:
//   MIVEX_SCREENSHOT_DIR=docs xvfb-run -a env QT_QPA_PLATFORM=xcb build/mivex_gui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
#include <QPixmap>
#include <QTimer>

#include "app/start_up.h"
#include "tests/gui/gui_fixture.h"
#include "ui/editor/editor_behaviour.h"
#include "ui/main/main_window_behaviour.h"

namespace mivex::testing {
namespace {

constexpr char kScripts[] =
    "script=Nightly backup\r\n"
    "  ; Everything new in the documents goes to the backup disk.\r\n"
    "  SUBDIRS=Y\r\n"
    "  UPDATE=N\r\n"
    "  SKIPTYPES=TMP BAK\r\n"
    "  COPY C:\\DOCUMENTS\\*.* D:\\BACKUP\r\n"
    "  TERMINATE\r\n"
    "script=Move reports\r\n"
    "  ASK=Y\r\n"
    "  MOVE C:\\DOCUMENTS\\REPORTS\\*.TXT D:\\ARCHIVE\r\n"
    "  SCRIPTEND\r\n"
    "\a\r\n";

void Save(QWidget* widget, const std::string& directory, const char* name) {
  QApplication::processEvents();
  QString path = QString::fromStdString(directory + "/" + name);
  ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

TEST(Screenshots, DISABLED_Windows) {
  const char* directory = std::getenv("MIVEX_SCREENSHOT_DIR");
  ASSERT_NE(directory, nullptr);
  GuiProgram gui({}, /*wholeTreeOnC=*/true);
  gui.tree.Write("config/mivex/MIVEXWIN.INI", kScripts);
  for (int i = 0; i < 40; ++i) {
    gui.tree.Write("documents/reports/report" + std::to_string(i) + ".txt",
                   std::string(200000, 'x'));
  }
  gui.tree.MakeDir("documents/letters");
  gui.tree.MakeDir("d/backup");
  gui.p().commandLineTail = "source=C:\\DOCUMENTS dest=D:\\BACKUP";
  StartUp(gui.p());
  gui.main().Move(0, 0);
  QWidget* main = GuiProgram::Window("frmMivex");
  Save(main, directory, "main_window.png");

  // During a copy: the picture is taken when the status shows the tenth file.
  int shown = 0;
  auto statusView = gui.main().lblDestFile.onView;
  gui.main().lblDestFile.onView = [&](ControlChange change) {
    statusView(change);
    if (change == ControlChange::kCaption && ++shown == 10) {
      Save(main, directory, "main_window_copying.png");
    }
  };
  gui.main().cmdCopy.Click();
  gui.main().lblDestFile.onView = statusView;
  EXPECT_GE(shown, 10);

  OnEditClick(gui.p());
  gui.p().editor.txtEdit.SetSelection(15, 56);
  Save(GuiProgram::Window("frmEdit"), directory, "editor.png");

  QTimer::singleShot(0, [&] {
    Save(GuiProgram::Window("frmFind"), directory, "find.png");
    gui.p().find.cmdCancel.Click();
  });
  FindInEditor(gui.p(), true);

  QTimer::singleShot(0, [&] {
    Save(GuiProgram::Window("frmAbout"), directory, "about.png");
    gui.p().about.cmdOkay.Click();
  });
  ShowAboutBox(gui.p());
}

}  // namespace
}  // namespace mivex::testing
