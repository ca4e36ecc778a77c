// Not a test: pictures of the windows, frame included, for the user's guide. Runs
// only when asked, under an X server with a window manager:
//   xvfb-run -a -s '-screen 0 1024x768x24' sh -c 'openbox & sleep 1;
//     MIVEX_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb build/mivex_gui_tests
//     --gtest_also_run_disabled_tests --gtest_filter="*Screenshots*"'
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/start_up.h"
#include "platform/qt/qt_ui.h"
#include "tests/gui/gui_fixture.h"
#include "ui/editor/editor_behaviour.h"
#include "ui/main/main_window_behaviour.h"

namespace mivex::testing {
namespace {

constexpr char kScripts[] =
    "script=Nightly backup\r\n"
    "  ; Everything new in the documents goes to the backup disk.\r\n"
    "  SUBDIRS=Y\r\n"
    "  UPDATE=Y\r\n"
    "  SKIPTYPES=TMP BAK\r\n"
    "  COPY {documents}\\*.* D:\\BACKUP\r\n"
    "  TERMINATE\r\n"
    "script=Move reports\r\n"
    "  ASK=Y\r\n"
    "  MOVE {documents}\\REPORTS\\*.TXT D:\\ARCHIVE\r\n"
    "  SCRIPTEND\r\n"
    "script=Letters to the archive disk\r\n"
    "  VOLUME A:ARCHIVE\r\n"
    "  SUBDIRS=N\r\n"
    "  COPY {documents}\\LETTERS\\*.* A:\\LETTERS\r\n"
    "  SCRIPTEND\r\n"
    "\a\r\n";

// A host directory as a path on drive C:, which is the whole host.
std::string OnDriveC(const std::string& hostPath) {
  std::string path = "C:" + hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Lets the window manager frame and the window paint itself.
void Settle(QWidget* window) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 3000 &&
         (window->frameGeometry().size() == window->size() || !window->isActiveWindow())) {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

// The window as the screen shows it, frame included, once two looks a moment apart
// agree.
void Save(QWidget* window, const std::string& directory, const char* name, bool settle = true) {
  if (settle) Settle(window);
  auto look = [window] {
    QApplication::processEvents();
    QRect frame = window->frameGeometry();
    return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  };
  QPixmap shot = look();
  for (int i = 0; settle && i < 20; ++i) {
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    QPixmap again = look();
    if (again.toImage() == shot.toImage()) break;
    shot = again;
  }
  QString path = QString::fromStdString(directory + "/" + name);
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

TEST(Screenshots, DISABLED_Windows) {
  const char* directory = std::getenv("MIVEX_SCREENSHOT_DIR");
  ASSERT_NE(directory, nullptr);
  const char* source = std::getenv("MIVEX_SOURCE_DIR");
  GuiProgram gui("C=/");  // C: is the whole host, as it is by default
  std::string documents = OnDriveC(gui.tree.Path("documents"));
  std::string scripts = kScripts;
  for (size_t at; (at = scripts.find("{documents}")) != std::string::npos;) {
    scripts.replace(at, 11, documents);
  }
  gui.tree.Write("config/mivex/MIVEXWIN.INI", scripts);
  for (int i = 0; i < 40; ++i) {
    gui.tree.Write("documents/reports/report" + std::to_string(i) + ".txt",
                   std::string(200000, 'x'));
  }
  gui.tree.MakeDir("documents/letters");
  gui.tree.MakeDir("d/backup");
  gui.p().commandLineTail = "source=" + documents + " dest=D:\\BACKUP";
  StartUp(gui.p());
  if (source != nullptr) gui.p().state.helpFilePath = std::string(source) + "/docs/MIVEXWIN.HLP";
  QWidget* main = GuiProgram::Window("frmMivex");
  Save(main, directory, "main_window.png");

  // During a copy: the picture is taken when the status shows the tenth file.
  int shown = 0;
  auto statusView = gui.main().lblDestFile.onView;
  gui.main().lblDestFile.onView = [&](ControlChange change) {
    statusView(change);
    if (change == ControlChange::kCaption && ++shown == 10) {
      Save(main, directory, "main_window_copying.png", false);
    }
  };
  gui.main().chkAsk.SetValue(true);
  gui.answers.assign(40, IDYES);
  gui.main().cmdCopy.Click();
  gui.main().lblDestFile.onView = statusView;
  gui.main().chkAsk.SetValue(false);
  EXPECT_GE(shown, 10);

  // A question of the copy just made, as it was asked over the main window.
  ASSERT_FALSE(gui.boxes.empty());
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  auto box = qt::MakeMessageBox(gui.boxes[0].text, gui.boxes[0].style, gui.boxes[0].caption,
                                &buttons, main);
  box->setWindowModality(Qt::NonModal);
  box->show();
  Save(box.get(), directory, "message_box.png");
  box->hide();

  OnEditClick(gui.p());
  gui.p().editor.txtEdit.SetSelection(23, 60);  // the comment line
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

  gui.p().editor.mnuHelpHelp.Click();
  QWidget* viewer = GuiProgram::Window("helpViewer");
  ASSERT_NE(viewer, nullptr);
  viewer->resize(760, 560);
  Save(viewer, directory, "help_viewer.png");
}

}  // namespace
}  // namespace mivex::testing
