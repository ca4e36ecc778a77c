// The Qt Ui: message boxes as built for each style, the pointer, windows placed and
// shown by their models, and input let through while work runs.
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "faces/qt/qt_ui.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

TEST(QtUiMessageBox, EachStyleGetsItsButtonsIconAndDefault) {
  struct Case {
    int style;
    std::vector<int> ids;
    int defaultId;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONEXCLAMATION, {IDOK}, IDOK, QMessageBox::Warning},
      {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK, QMessageBox::Question},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, QMessageBox::Question},
      {MB_YESNOCANCEL | MB_ICONINFORMATION,
       {IDYES, IDNO, IDCANCEL},
       IDYES,
       QMessageBox::Information},
      {MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2,
       {IDABORT, IDRETRY, IDIGNORE},
       IDRETRY,
       QMessageBox::Critical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    auto box = qt::MakeMessageBox("Line one\nLine two", c.style, "mivex - ask", &buttons);
    EXPECT_EQ(box->windowTitle(), "mivex - ask");
    EXPECT_EQ(box->text(), "Line one\nLine two");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), c.icon);
    std::vector<int> ids;
    for (const auto& [button, id] : buttons) {
      ids.push_back(id);
      EXPECT_EQ(button->text().remove('&'), ButtonWord(id));
      if (id == c.defaultId) {
        EXPECT_EQ(box->defaultButton(), button);
      }
    }
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(QtUiMessageBox, ABoxWithAShortTextIsWideEnoughForItsCaption) {
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  auto box = qt::MakeMessageBox("x\n\nText not found.", MB_OK | MB_ICONEXCLAMATION, "mivex - find",
                                &buttons);
  box->show();
  QApplication::processEvents();
  // Beside the caption the frame has its icon and buttons.
  EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance("mivex - find") + 100);
  box->hide();
}

TEST(QtUiPointer, TheHourglassIsSetOnceAndRestored) {
  GuiProgram gui;
  gui.face->ui().SetBusyPointer(true);
  gui.face->ui().SetBusyPointer(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  gui.face->ui().SetBusyPointer(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUiWindows, ModelsPlaceShowHideAndSizeTheirWindows) {
  GuiProgram gui;
  QWidget* main = GuiProgram::Window("frmMivex");
  EXPECT_FALSE(main->isVisible());
  gui.main().Move(1500, 750);
  gui.main().Show();
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->pos(), QPoint(100, 50));
  // The editor asked to cover the screen stays on it.
  QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  Form& editor = gui.p().editor;
  editor.Move(0, 0, gui.face->ui().ScreenWidthTwips(), gui.face->ui().ScreenHeightTwips());
  editor.Show();
  QWidget* window = GuiProgram::Window("frmEdit");
  EXPECT_TRUE(window->isVisible());
  EXPECT_LE(window->frameGeometry().width(), screen.width());
  EXPECT_LE(window->frameGeometry().height(), screen.height());
  EXPECT_GE(window->width(), screen.width() - 20);
  editor.Hide();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(main->isVisible());
}

TEST(QtUiDoEvents, ACancelClickedWhileACopyRunsStopsIt) {
  GuiProgram gui;
  for (int i = 0; i < 40; ++i) gui.tree.Write("c/src/f" + std::to_string(i) + ".txt", "data");
  gui.tree.MakeDir("d/dst");
  ASSERT_EQ(gui.main().dirSource.SetPath("C:\\src"), ERR_NONE);
  ASSERT_EQ(gui.main().dirDest.SetPath("D:\\dst"), ERR_NONE);
  gui.main().drvDest.SetDrive("D:");
  gui.main().Show();
  QApplication::processEvents();
  // The click waits in the event queue until the copy lets input through.
  auto* cancel = GuiProgram::Widget<QPushButton>("frmMivex", "cmdCancel");
  bool enabledWhenClicked = false;
  QTimer::singleShot(0, [&] {
    enabledWhenClicked = cancel->isEnabled();
    ClickWidget(cancel);
  });
  ClickWidget(GuiProgram::Widget<QPushButton>("frmMivex", "cmdCopy"));
  EXPECT_TRUE(enabledWhenClicked);
  EXPECT_TRUE(gui.p().outcome.cancelled);
  EXPECT_LT(gui.tree.List("d/dst").size(), 40u);
  EXPECT_EQ(gui.p().state.appState, APP_STATE_IDLE);
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_TRUE(GuiProgram::Widget<QWidget>("frmMivex", "cmdCopy")->hasFocus());
}

}  // namespace
}  // namespace mivex::testing

namespace mivex::testing {
namespace {

// A question stays over the window it belongs to: after a dialog over the editor has
// closed, over the editor, not over the main window nor the middle of the screen.
TEST(QtUiMessageBox, AQuestionGoesOverTheWindowThatWasActiveLast) {
  GuiProgram gui({}, false, /*realMessageBoxes=*/true);
  gui.main().Show();
  gui.p().editor.Show();
  gui.p().editor.Activate();
  QApplication::processEvents();
  QWidget* editor = GuiProgram::Window("frmEdit");
  ASSERT_TRUE(editor->isActiveWindow());
  QTimer::singleShot(0, [&] { gui.p().find.cmdCancel.Click(); });
  gui.face->ui().ShowModal(gui.p().find);
  QApplication::setActiveWindow(nullptr);  // the window system has not yet given it back

  QWidget* owner = reinterpret_cast<QWidget*>(1);
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    owner = box != nullptr ? box->parentWidget() : nullptr;
    if (box != nullptr) box->close();
  });
  gui.face->ui().MessageBox("Create D:\\BACKUP\\LETTERS", MB_YESNOCANCEL | MB_ICONQUESTION,
                            "mivex - ask");
  EXPECT_EQ(owner, editor);
}

}  // namespace
}  // namespace mivex::testing
