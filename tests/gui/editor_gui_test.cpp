// The script editor, the find dialog and the About box as real widgets.
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <memory>

#include "base/text.h"
#include "core/models/editor/editor_behaviour.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/start_up.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

class EditorGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.p().editor.Show();
    QApplication::processEvents();
    edit = GuiProgram::Widget<QPlainTextEdit>("frmEdit", "txtEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
  }
  TextBox& model() { return gui.p().editor.txtEdit; }
  QAction* Action(const char* name) {
    return GuiProgram::Window("frmEdit")->findChild<QAction*>(QLatin1String(name));
  }
  GuiProgram gui;
  QPlainTextEdit* edit = nullptr;
};

TEST_F(EditorGui, SizableWindowWithAFixedPitchTextBoxThatFillsIt) {
  auto* window = qobject_cast<QMainWindow*>(GuiProgram::Window("frmEdit"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "mivex - editing scripts");
  EXPECT_EQ(window->centralWidget()->size(), QSize(631, 249));
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(edit->geometry(), window->centralWidget()->rect());
  window->resize(800, 500);
  QApplication::processEvents();
  EXPECT_EQ(edit->size(), window->centralWidget()->size());
  // Fixed pitch as it matters to the user: a narrow and a wide letter take one width.
  QFontMetrics metrics(edit->font());
  EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')),
            metrics.horizontalAdvance(QLatin1Char('W')));
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The selection keeps its colour while another window has the focus.
  EXPECT_EQ(edit->palette().color(QPalette::Inactive, QPalette::Highlight),
            edit->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(EditorGui, MenusCarryTheModelsCaptionsShortcutsAndEnabledStates) {
  QMenuBar* bar = static_cast<QMainWindow*>(GuiProgram::Window("frmEdit"))->menuBar();
  QStringList titles;
  for (QAction* action : bar->actions()) titles << action->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Help"}));
  struct Row {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  for (const Row& row : std::initializer_list<Row>{{"mnuPrint", "&Print", "Ctrl+P"},
                                                   {"mnuSave", "&Save", "Ctrl+S"},
                                                   {"mnuExit", "E&xit", "Ctrl+E"},
                                                   {"mnuCopy", "&Copy", "Ctrl+C"},
                                                   {"mnuCut", "C&ut", "Ctrl+X"},
                                                   {"mnuPaste", "&Paste", "Ctrl+V"},
                                                   {"mnuFind", "&Find", "Ctrl+F"},
                                                   {"mnuFindNext", "Find &Next", "F3"},
                                                   {"mnuSelectAll", "Select &All", "Ctrl+A"},
                                                   {"mnuHelpHelp", "&Help", "F1"},
                                                   {"mnuAbout", "&About", ""}}) {
    QAction* action = Action(row.name);
    ASSERT_NE(action, nullptr) << row.name;
    EXPECT_EQ(action->text(), row.caption);
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut))) << row.name;
  }
  for (const char* bar : {"mnuBar0", "mnuBar1", "mnuBar2", "mnuBar3"}) {
    ASSERT_NE(Action(bar), nullptr) << bar;
    EXPECT_TRUE(Action(bar)->isSeparator());
    EXPECT_TRUE(Action(bar)->text().isEmpty()) << bar;  // a text would be drawn on the line
  }

  // Opening the Edit menu runs the model's update, whose states the items take.
  model().SetText("script=a\r\n");
  int opened = 0;
  gui.p().editor.mnuEdit.onOpen = [&] {
    ++opened;
    SetEditMenus(gui.p());
  };
  auto* editMenu = GuiProgram::Window("frmEdit")->findChild<QMenu*>("mnuEdit");
  emit editMenu->aboutToShow();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(Action("mnuCopy")->isEnabled());  // nothing selected
  EXPECT_TRUE(Action("mnuFind")->isEnabled());
  model().SetSelection(0, 6);
  emit editMenu->aboutToShow();
  EXPECT_TRUE(Action("mnuCopy")->isEnabled());
}

TEST_F(EditorGui, TheModelsCrLfTextAndSelectionShowAsLfInTheWidget) {
  model().SetText("ab\r\ncd\r\nef");
  EXPECT_EQ(edit->toPlainText(), "ab\ncd\nef");
  // "cd" starts at 4 in the model (CR LF counts two) and at 3 in the widget.
  model().SetSelection(4, 6);  // "cd\r\nef"
  EXPECT_EQ(edit->textCursor().selectionStart(), 3);
  EXPECT_EQ(edit->textCursor().selectedText(), QString("cd") + QChar::ParagraphSeparator + "ef");
  // And back: the user's selection reaches the model in its positions.
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(1);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  EXPECT_EQ(model().selStart(), 1u);
  EXPECT_EQ(model().selectedText(), "b\r\ncd\r\ne");
}

TEST_F(EditorGui, AnInterpreterErrorPutsTheCaretWhereReadingStopped) {
  // The unknown command is read up to its token "1"; reading stops at the CR after it.
  const std::string scripts = "script=t\r\nBEEP\r\nFROB=1\r\nBEEP\r\n";
  model().SetText(scripts);
  gui.p().main.cboScripts.Clear();
  gui.p().main.cboScripts.AddItem("t");
  gui.p().main.cboScripts.SetListIndex(0);

  OnExecute(gui.p());

  ASSERT_EQ(gui.boxes.size(), 1u);
  EXPECT_NE(gui.boxes[0].text.find("Unknown command encountered in"), std::string::npos);
  // The reading position counts from 1 with CR LF as two characters; the caret takes it.
  const size_t readingPosition = scripts.find("FROB=1") + 6 + 1;
  EXPECT_EQ(model().selStart(), readingPosition);
  gui.p().editor.Show();
  QApplication::processEvents();
  EXPECT_EQ(static_cast<size_t>(edit->textCursor().position()),
            text::CrLfToLfPosition(scripts, readingPosition));
}

TEST_F(EditorGui, TypingAndNativeEditsReachTheModel) {
  model().SetText("script=a\r\n");
  gui.p().state.scriptsChanged = false;
  edit->moveCursor(QTextCursor::End);
  TypeText(edit, "COPY");
  PressKey(edit, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(model().text(), "script=a\r\nCOPY\r\n");
  EXPECT_TRUE(gui.p().state.scriptsChanged);
  // Backspace is the text box's own: the line break goes as a whole CR LF.
  PressKey(edit, Qt::Key_Backspace);
  EXPECT_EQ(model().text(), "script=a\r\nCOPY");
  EXPECT_EQ(edit->toPlainText(), "script=a\nCOPY");
  // Undo, too.
  edit->undo();
  EXPECT_EQ(model().text(), "script=a\r\nCOPY\r\n");
  // Non-ASCII text keeps byte positions in the model.
  TypeText(edit, QString::fromUtf8("ä"));
  EXPECT_EQ(model().text(), "script=a\r\nCOPY\r\n\xC3\xA4");
  EXPECT_EQ(model().selStart(), model().text().size());
}

TEST_F(EditorGui, TypingAndPastingStopAtTheMaximumLength) {
  model().SetText(std::string(MAX_SCRIPTS_LENGTH - 3, 'x'));
  edit->moveCursor(QTextCursor::End);
  TypeText(edit, "ab");
  EXPECT_EQ(model().text().size(), static_cast<size_t>(MAX_SCRIPTS_LENGTH - 1));
  // Enter would add CR LF, two characters: refused.
  PressKey(edit, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(model().text().size(), static_cast<size_t>(MAX_SCRIPTS_LENGTH - 1));
  TypeText(edit, "cd");
  EXPECT_EQ(model().text().size(), static_cast<size_t>(MAX_SCRIPTS_LENGTH));
  EXPECT_EQ(model().text().substr(model().text().size() - 3), "abc");
  EXPECT_EQ(edit->toPlainText().size(), MAX_SCRIPTS_LENGTH);

  // A paste that does not fit is refused whole; one that replaces enough fits.
  QGuiApplication::clipboard()->setText("12345");
  edit->paste();
  EXPECT_EQ(model().text().size(), static_cast<size_t>(MAX_SCRIPTS_LENGTH));
  EXPECT_EQ(edit->toPlainText().right(3), "abc");
  model().SetSelection(0, 5);
  edit->paste();
  EXPECT_EQ(model().text().substr(0, 6), "12345x");
  EXPECT_EQ(edit->toPlainText().left(6), "12345x");
}

TEST_F(EditorGui, ShortcutsWorkExactlyWhenTheirItemWouldBeEnabledInTheOpenedMenu) {
  model().SetText("script=a\r\nCOPY\r\n");
  QGuiApplication::clipboard()->setText("before");
  SetEditMenus(gui.p());
  ASSERT_FALSE(Action("mnuCopy")->isEnabled());
  // Nothing selected: Copy and Cut stay disabled and their keys do nothing.
  PressKey(edit, Qt::Key_C, Qt::ControlModifier);
  PressKey(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(model().text(), "script=a\r\nCOPY\r\n");
  // A selection made since the menu was last opened: the keys act at once.
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(9);
  cursor.setPosition(13, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  PressKey(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "COPY");
  EXPECT_EQ(model().text(), "script=a\r\n\r\n");
  PressKey(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(model().text(), "script=a\r\nCOPY\r\n");
  EXPECT_EQ(edit->toPlainText(), "script=a\nCOPY\n");
  // F3 with a remembered text searches without the dialog.
  gui.p().state.findText = "copy";
  model().SetSelection(0, 0);
  PressKey(edit, Qt::Key_F3);
  EXPECT_EQ(model().selStart(), 10u);
  EXPECT_EQ(model().selLength(), 4u);
  // Select All: the whole text selected and on the clipboard.
  PressKey(edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(model().selLength(), model().text().size());
  EXPECT_EQ(edit->textCursor().selectedText().size(), edit->toPlainText().size());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "script=a\nCOPY\n");
}

TEST(EditorUndoGui, LoadingAndSavingTheScriptsLeaveNothingToUndo) {
  GuiProgram gui;
  const std::string scripts = "script=a\r\nBEEP\r\n\a\r\n";
  gui.tree.Write("config/mivex/MIVEXWIN.INI", scripts);
  StartUp(gui.p());
  OnEditClick(gui.p());
  QApplication::processEvents();
  auto* edit = GuiProgram::Widget<QPlainTextEdit>("frmEdit", "txtEdit");
  ASSERT_NE(edit, nullptr);
  TextBox& model = gui.p().editor.txtEdit;
  const std::string loaded = model.text();
  ASSERT_FALSE(loaded.empty());
  auto undoOffered = [edit] {
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QAction* undo = menu->findChild<QAction*>("edit-undo");
    return undo != nullptr && undo->isEnabled();
  };
  EXPECT_FALSE(undoOffered());
  PressKey(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model.text(), loaded);
  EXPECT_FALSE(gui.p().state.scriptsChanged);

  // What is typed is undone, back to the loaded text and no further.
  edit->moveCursor(QTextCursor::End);
  TypeText(edit, "x");
  EXPECT_TRUE(undoOffered());
  PressKey(edit, Qt::Key_Z, Qt::ControlModifier);
  PressKey(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model.text(), loaded);

  // After a save, undoing cannot take back what the file now holds.
  TypeText(edit, "y");
  gui.p().editor.mnuSave.Click();
  EXPECT_FALSE(undoOffered());
  PressKey(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model.text(), loaded + "y");
  EXPECT_FALSE(gui.p().state.scriptsChanged);
}

TEST_F(EditorGui, F1IsTheHelpItemsShortcut) {
  gui.tree.Write("bin/MIVEXWIN.HLP", "<p>guide</p>");
  gui.p().state.helpFilePath = gui.tree.Path("bin/MIVEXWIN.HLP");
  PressKey(edit, Qt::Key_F1);
  QWidget* viewer = GuiProgram::Window("helpViewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
}

TEST_F(EditorGui, TheCloseBoxAsksTheModelAndTheWindowStays) {
  QWidget* window = GuiProgram::Window("frmEdit");
  gui.answers.push_back(IDNO);
  EXPECT_FALSE(window->close());
  ASSERT_EQ(gui.boxes.size(), 1u);
  EXPECT_EQ(gui.boxes[0].text, "Exit mivex?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(gui.face->programEnded());
}

TEST_F(EditorGui, FindShowsTheModalDialogAndEnterConfirmsIt) {
  model().SetText("script=a\r\nCOPY\r\nscript=Nightly\r\n");
  QWidget* dialog = nullptr;
  QTimer::singleShot(0, [&] {
    dialog = GuiProgram::Window("frmFind");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    auto* box = GuiProgram::Widget<QLineEdit>("frmFind", "txtFind");
    EXPECT_EQ(box->text(), "script=");
    box->setFocus();
    TypeText(box, "nightly");
    PressKey(box, Qt::Key_Return);
  });
  FindInEditor(gui.p(), true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(gui.p().state.findText, "nightly");
  EXPECT_EQ(edit->textCursor().selectedText(), "Nightly");
  EXPECT_EQ(dialog->size(), QSize(201, 73));
  EXPECT_FALSE(dialog->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
}

TEST_F(EditorGui, AboutBoxIsFixedGreyWithIconAndProductLineAndEscapeClosesIt) {
  gui.tree.Write("bin/MIVEXWIN.HLP", "<p>guide</p>");
  gui.p().state.helpFilePath = gui.tree.Path("bin/MIVEXWIN.HLP");
  QWidget* about = nullptr;
  bool helpShown = false;
  QTimer::singleShot(0, [&] {
    about = GuiProgram::Window("frmAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->size(), QSize(257, 250));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(GuiProgram::Widget<QLabel>("frmAbout", "pnlProduct")->text(), "mivex  v2.22");
    // Each line of the notice fits the panel, so none wraps.
    auto* notice = GuiProgram::Widget<QLabel>("frmAbout", "pnlAuthor");
    for (const QString& line : notice->text().split('\n')) {
      EXPECT_LE(notice->fontMetrics().horizontalAdvance(line), notice->contentsRect().width())
          << line.toStdString();
    }
    EXPECT_FALSE(GuiProgram::Widget<QLabel>("frmAbout", "imgAbout")->pixmap().isNull());
    auto* okay = GuiProgram::Widget<QPushButton>("frmAbout", "cmdOkay");
    EXPECT_TRUE(okay->isDefault());
    // F1 on OK opens the help; Esc then closes the box.
    okay->setFocus();
    PressKey(okay, Qt::Key_F1);
    QWidget* viewer = GuiProgram::Window("helpViewer");
    helpShown = viewer != nullptr && viewer->isVisible();
    PressKey(okay, Qt::Key_Escape);
  });
  ShowAboutBox(gui.p());
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(helpShown);
  EXPECT_FALSE(about->isVisible());
  EXPECT_FALSE(gui.p().about.visible());
}

}  // namespace
}  // namespace mivex::testing

namespace mivex::testing {
namespace {

// The editor's place and size count its frame: a quarter of the free height above
// it, or the whole screen covered with the frame on it.
TEST(EditorPlacementGui, TheFrameCountsInThePlaceAndInTheSizeThatCoversTheScreen) {
  for (bool editMax : {false, true}) {
    SCOPED_TRACE(editMax ? "EditMax" : "design size");
    GuiProgram gui;
    gui.tree.Write("config/mivex/MIVEXWIN.INI", "script=a\r\nBEEP\r\n\a\r\n");
    if (editMax) gui.p().commandLineTail = "EditMax";
    StartUp(gui.p());
    OnEditClick(gui.p());
    QApplication::processEvents();
    QWidget* window = GuiProgram::Window("frmEdit");
    ASSERT_TRUE(window->isVisible());
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect frame = window->frameGeometry();
    ASSERT_NE(frame.size(), window->size());  // the platform draws a frame
    EXPECT_TRUE(screen.contains(frame)) << frame.top() << " " << frame.height();
    if (editMax) {
      EXPECT_GE(frame.width(), screen.width() - 1);
      EXPECT_GE(frame.height(), screen.height() - 1);
    } else {
      EXPECT_NEAR(frame.left(), (screen.width() - frame.width()) / 2, 1);
      EXPECT_NEAR(frame.top(), (screen.height() - frame.height()) / 4, 1);
    }
  }
}

}  // namespace
}  // namespace mivex::testing
