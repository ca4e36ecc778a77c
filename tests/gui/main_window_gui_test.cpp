// The main window as real widgets: every control where the layout puts it, the
// window's frame, and input travelling through the models both ways.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <set>

#include "core/start_up.h"
#include "tests/gui/gui_fixture.h"

namespace mivex::testing {
namespace {

// Drives the main window from both ends, through the Qt widgets looked up by object name and
// through the models in gui.main(), and checks that the other end followed. The fixture makes a
// few known folders, points both directory lists at drive roots and shows the window before a test
// body runs. One table holds the expected layout, and its row order counts: tab order, access keys
// and the focus pictures are checked by walking it. Some tests replace a model's handler with a
// counter to show that one action runs it once. Two tests build their own program instead.
struct LayoutRow {
  const char* name;
  // Checked with inherits(), so a subclass of the named Qt class passes too.
  const char* className;
  const char* caption;           // null: set at run time
  // At 96 dpi a pixel is 15 twips: a left of 1320 and a width of 2415 become 88 and 161 pixels.
  // Values here must be multiples of 15, or the division would drop the remainder.
  int left, top, width, height;  // twips
  bool takesFocus;
};

// The layout in tab order.
const LayoutRow kLayout[] = {
    {"lblSourcePath", "QLabel", "&Source:", 120, 120, 735, 255, false},
    {"drvSource", "QComboBox", nullptr, 1320, 120, 2415, 315, true},
    {"dirSource", "QListWidget", nullptr, 120, 480, 3615, 1830, true},
    {"lblDestPath", "QLabel", "&Destination:", 3840, 120, 1095, 255, false},
    {"drvDest", "QComboBox", nullptr, 5040, 120, 2415, 315, true},
    {"dirDest", "QListWidget", nullptr, 3840, 480, 3615, 1830, true},
    {"lblFilespec", "QLabel", "&File specification:", 7560, 120, 1575, 255, false},
    {"txtFilespec", "QLineEdit", nullptr, 7560, 480, 1815, 285, true},
    {"chkSkip", "QCheckBox", "&Ignore .TMP .BAK", 7560, 840, 1815, 255, true},
    {"chkSubdirs", "QCheckBox", "Su&bdirs", 7560, 1200, 975, 255, true},
    {"chkLog", "QCheckBox", "Lo&g", 8760, 1200, 615, 255, true},
    {"chkUpdate", "QCheckBox", "&Update", 7560, 1560, 975, 255, true},
    {"chkAsk", "QCheckBox", "As&k", 8760, 1560, 615, 255, true},
    {"cmdCopy", "QPushButton", "&Copy", 7560, 1920, 855, 375, true},
    {"cmdMove", "QPushButton", "&Move", 8520, 1920, 855, 375, true},
    {"lblScripts", "QLabel", "Scri&pts:", 120, 2520, 1095, 255, false},
    {"cboScripts", "QComboBox", nullptr, 1320, 2520, 6135, 300, true},
    {"cmdExecute", "QPushButton", "&Execute", 7560, 2520, 855, 375, true},
    {"cmdEdit", "QPushButton", "Edi&t", 8520, 2520, 855, 375, true},
    {"cmdCancel", "QPushButton", "Cance&l", 7560, 3120, 855, 375, true},
    {"cmdHelp", "QPushButton", "&Help", 8520, 3120, 855, 375, true},
    {"cmdExit", "QPushButton", "E&xit", 7560, 3600, 855, 375, true},
    {"cmdAbout", "QPushButton", "&About", 8520, 3600, 855, 375, true},
    {"lblDestFile", "QLabel", nullptr, 1320, 3600, 6135, 255, false},
    {"lblSourceFile", "QLabel", nullptr, 1320, 3120, 6135, 255, false},
    {"lblSource", "QLabel", nullptr, 120, 3120, 1215, 255, false},
    {"lblDest", "QLabel", nullptr, 120, 3600, 1215, 255, false},
    {"lblSummary", "QLabel", "", 120, 4200, 9240, 255, false},
};

class MainWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pixel figures in these tests come from dividing twips by 15, which holds only at 96 dpi;
    // on another screen setting the set-up stops here instead of failing in many places.
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
    // The folders have to exist before SetPath below reads the drive's root.
    gui.tree.MakeDir("c/alpha/beta");
    gui.tree.MakeDir("c/alpha/delta");
    gui.tree.MakeDir("c/gamma");
    ASSERT_EQ(gui.main().dirSource.SetPath("C:\\"), ERR_NONE);
    ASSERT_EQ(gui.main().dirDest.SetPath("D:\\"), ERR_NONE);
    gui.main().drvDest.SetDrive("D:");
    gui.main().Show();
    QApplication::processEvents();
  }
  GuiProgram gui;
};

// Gives the text with its '&' still in it. A widget that is neither a label nor a button, such as
// a line edit or a list, gives an empty string and so adds no access key.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  return {};
}

TEST_F(MainWindowGui, EveryControlHasItsNameKindCaptionGeometryAndTabOrder) {
  QWidget* window = GuiProgram::Window("frmMivex");
  ASSERT_NE(window, nullptr);
  std::vector<QWidget*> focusOrder;
  for (const LayoutRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    QWidget* widget = MainWidget<QWidget>(row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(row.className)) << widget->metaObject()->className();
    const QRect drawn(row.left / 15, row.top / 15, row.width / 15, row.height / 15);
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
      // A folder list keeps whole rows: up to one row less than drawn.
      EXPECT_EQ(widget->geometry().topLeft(), drawn.topLeft());
      EXPECT_EQ(widget->width(), drawn.width());
      EXPECT_LE(widget->height(), drawn.height());
      // Strictly less than one row may be missing. The drawn height is 1830 / 15 = 122, so with
      // rows of 16 pixels a height from 107 to 122 passes.
      EXPECT_GT(widget->height(), drawn.height() - list->sizeHintForRow(0));
    } else {
      EXPECT_EQ(widget->geometry(), drawn);
    }
    // Null skips the check, while the empty caption of lblSummary is compared and must really be
    // empty.
    if (row.caption != nullptr) {
      EXPECT_EQ(TextOf(widget), QString::fromUtf8(row.caption));
    }
    EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, row.takesFocus);
    if (row.takesFocus) focusOrder.push_back(widget);
  }
  // Tab moves through the focusable controls in the layout's order.
  for (size_t i = 1; i < focusOrder.size(); ++i) {
    // Qt's focus chain also links widgets that take no focus, labels among them, so those are
    // stepped over before comparing. Starting at 1 leaves the wrap from the last control to the
    // first unchecked.
    QWidget* next = focusOrder[i - 1]->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, focusOrder[i]) << focusOrder[i - 1]->objectName().toStdString();
  }
  // The panels have a sunken frame; the two lines run across the whole width.
  EXPECT_EQ(MainWidget<QFrame>("lblSourceFile")->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(MainWidget<QFrame>("Line2")->frameShape(), QFrame::HLine);
  // 632 is also the fixed window width, so a change of one needs a change of the other.
  EXPECT_EQ(MainWidget<QFrame>("Line2")->geometry(), QRect(0, 159, 632, 2));
  EXPECT_EQ(MainWidget<QFrame>("Line1")->geometry(), QRect(0, 199, 632, 2));
}

TEST_F(MainWindowGui, InitialStateAndAccessKeys) {
  EXPECT_EQ(MainWidget<QLineEdit>("txtFilespec")->text(), "*.*");
  EXPECT_TRUE(MainWidget<QCheckBox>("chkSkip")->isChecked());
  EXPECT_TRUE(MainWidget<QCheckBox>("chkSubdirs")->isChecked());
  for (const char* name : {"chkLog", "chkUpdate", "chkAsk"}) {
    EXPECT_FALSE(MainWidget<QCheckBox>(name)->isChecked()) << name;
  }
  EXPECT_EQ(MainWidget<QComboBox>("drvSource")->currentText(), "c:");
  // The volume label follows the letter in brackets; a drive without one, as C: here, shows the
  // letter alone.
  EXPECT_EQ(MainWidget<QComboBox>("drvDest")->currentText(), "d: [DATADISK]");
  EXPECT_FALSE(MainWidget<QComboBox>("cboScripts")->isEditable());

  std::string keys;
  for (const LayoutRow& row : kLayout) {
    QString text = TextOf(MainWidget<QWidget>(row.name));
    int amp = static_cast<int>(text.indexOf('&'));
    // The letter after the '&' is the access key: "Su&bdirs" has it at index 2 and gives 'B'. Text
    // without one gives -1 and adds nothing.
    if (amp >= 0) keys += text.at(amp + 1).toUpper().toLatin1();
  }
  EXPECT_EQ(keys, "SDFIBGUKCMPETLHXA");
  // A set drops repeats, so equal sizes mean that no two controls share a key. Qt treats a shared
  // one as ambiguous and does not simply trigger either control.
  EXPECT_EQ(std::set<char>(keys.begin(), keys.end()).size(), keys.size());
  // A caption label's key moves the focus to the control after it.
  EXPECT_EQ(MainWidget<QLabel>("lblSourcePath")->buddy(), MainWidget<QWidget>("drvSource"));
  EXPECT_EQ(MainWidget<QLabel>("lblDestPath")->buddy(), MainWidget<QWidget>("drvDest"));
  EXPECT_EQ(MainWidget<QLabel>("lblFilespec")->buddy(), MainWidget<QWidget>("txtFilespec"));
  EXPECT_EQ(MainWidget<QLabel>("lblScripts")->buddy(), MainWidget<QWidget>("cboScripts"));
}

TEST_F(MainWindowGui, FixedFrameWithoutMaximizeGreyBackground) {
  QWidget* window = GuiProgram::Window("frmMivex");
  EXPECT_EQ(window->windowTitle(), "mivex");
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), QSize(632, 305));
  EXPECT_EQ(window->maximumSize(), QSize(632, 305));
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(MainWindowGui, ACheckBoxClickRunsTheModelHandlerOnceAndTheModelUpdatesTheWidget) {
  int changes = 0;
  // Assigning here replaces the handler that was set before, so only the counter runs.
  gui.main().chkSkip.onChange = [&] { ++changes; };
  auto* box = MainWidget<QCheckBox>("chkSkip");
  ClickWidget(box);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(gui.main().chkSkip.value());
  EXPECT_FALSE(box->isChecked());

  gui.main().chkSkip.SetValue(true);
  // A change made by the model counts as well, but once: the check box's own signal, raised as it
  // is brought into line, must not come back as a third change.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(box->isChecked());

  gui.main().chkSkip.SetEnabled(false);
  EXPECT_FALSE(box->isEnabled());
  gui.main().lblSource.SetCaption("Copying:");
  EXPECT_EQ(MainWidget<QLabel>("lblSource")->text(), "Copying:");
}

TEST_F(MainWindowGui, AButtonClickRunsItsHandlerOnceAndEnterClicksTheFocusedButton) {
  int clicks = 0;
  gui.main().cmdAbout.onClick = [&] { ++clicks; };
  auto* button = MainWidget<QPushButton>("cmdAbout");
  ClickWidget(button);
  EXPECT_EQ(clicks, 1);
  gui.main().cmdAbout.SetFocus();
  EXPECT_TRUE(button->hasFocus());
  // Space clicks a Qt push button anywhere, but Return does so by itself only on a default or
  // auto-default button. A count of 2 also rules out one key press being handled twice.
  PressKey(button, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
}

TEST_F(MainWindowGui, EnterInTheScriptListRunsItsHandlerAndTheListFollowsTheModel) {
  int runs = 0;
  gui.main().cboScripts.onKeyEnter = [&] { ++runs; };
  gui.main().cboScripts.AddItem("Nightly backup");
  gui.main().cboScripts.AddItem("Move reports");
  // The index starts at 0, so 1 picks "Move reports".
  gui.main().cboScripts.SetListIndex(1);
  auto* combo = MainWidget<QComboBox>("cboScripts");
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Move reports");
  combo->setCurrentIndex(0);
  // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so the pick is
  // completed by hand.
  emit combo->activated(0);
  EXPECT_EQ(gui.main().cboScripts.text(), "Nightly backup");
  gui.main().cboScripts.SetFocus();
  PressKey(combo, Qt::Key_Return);
  EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowGui, TypingGoesToTheModelAndFocusRunsTheFocusHandlers) {
  auto* line = MainWidget<QLineEdit>("txtFilespec");
  gui.main().txtFilespec.SetFocus();
  EXPECT_TRUE(line->hasFocus());
  // The got-focus handler selected the whole text: typing replaces it.
  EXPECT_EQ(line->selectedText(), "*.*");
  TypeText(line, "*.TXT");
  EXPECT_EQ(gui.main().txtFilespec.text(), "*.TXT");
  EXPECT_EQ(line->text(), "*.TXT");
  // After five typed characters the caret stands at 5 in the widget and in the model, so passing
  // the text between them has not displaced it.
  EXPECT_EQ(line->cursorPosition(), 5);
  EXPECT_EQ(gui.main().txtFilespec.selStart(), 5u);

  // Focus moved by the user reaches the model, which runs the lost-focus handler.
  int lost = 0;
  gui.main().txtFilespec.onLostFocus = [&] { ++lost; };
  // The focus is moved on the widget, not through the model, so the model can learn of it only
  // from Qt.
  MainWidget<QWidget>("chkAsk")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(gui.main().focused(), &gui.main().chkAsk);
  EXPECT_EQ(lost, 1);
}

TEST_F(MainWindowGui, DirectoryListShowsThePathFromTheRootAndEnterOpensTheHighlightedEntry) {
  ASSERT_EQ(gui.main().dirSource.SetPath("C:\\alpha"), ERR_NONE);
  auto* list = MainWidget<QListWidget>("dirSource");
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  // The rows are the path from the root down to the open folder, then its subfolders. "gamma" lies
  // beside "alpha", not on the path or below it, and is left out.
  EXPECT_EQ(shown, QStringList({"c:\\", "alpha", "beta", "delta"}));
  // The highlight starts on the open folder: row 0 is the root, row 1 "alpha".
  EXPECT_EQ(list->currentRow(), 1);

  gui.main().dirSource.SetFocus();
  ASSERT_TRUE(list->hasFocus());
  PressKey(list, Qt::Key_Down);
  PressKey(list, Qt::Key_Down);
  // Arrows only move the highlight.
  EXPECT_EQ(gui.main().dirSource.highlighted(), 3);
  EXPECT_EQ(gui.main().dirSource.path(), "C:\\alpha");
  PressKey(list, Qt::Key_Return);
  EXPECT_EQ(gui.main().dirSource.path(), "C:\\alpha\\delta");
  shown.clear();
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  // "delta" has no subfolders, so the list ends with it, and its sibling "beta" is gone.
  EXPECT_EQ(shown, QStringList({"c:\\", "alpha", "delta"}));

  // A double click opens an entry too: here the root.
  QListWidgetItem* root = list->item(0);
  // The signal is emitted directly, so this covers what follows a double click, not Qt's
  // recognition of one.
  emit list->itemDoubleClicked(root);
  EXPECT_EQ(gui.main().dirSource.path(), "C:\\");
}

TEST(MainWindowGuiDrives, ADriveThatIsNotReadyIsReportedAndTheDriveListGoesBack) {
  // Declared before the program so that it is destroyed after it. The folder "gone" is not
  // created, which makes E: a drive that is not ready.
  TempTree missing;
  GuiProgram gui("E=" + missing.Path("gone"));
  ASSERT_EQ(gui.main().dirSource.SetPath("C:\\"), ERR_NONE);
  gui.main().Show();
  auto* drives = GuiProgram::Widget<QComboBox>("frmMivex", "drvSource");
  ASSERT_EQ(drives->count(), 3);
  EXPECT_EQ(drives->itemText(2), "e:");
  // A user's pick changes the combo first and then signals it; both are done so that there is a
  // wrong entry to go back from.
  drives->setCurrentIndex(2);
  emit drives->activated(2);
  ASSERT_EQ(gui.boxes.size(), 1u);
  EXPECT_NE(gui.boxes[0].text.find("Drive change"), std::string::npos) << gui.boxes[0].text;
  EXPECT_EQ(gui.main().dirSource.path(), "C:\\");
  // The failed change must leave list and folder agreeing again, both on C:.
  EXPECT_EQ(drives->currentIndex(), 0);

  // A drive that is there: the list follows it.
  emit drives->activated(1);
  EXPECT_EQ(gui.main().dirSource.path(), "D:\\");
  // Only the signal was sent this time, with the combo still at 0, so the model must have moved it
  // to 1.
  EXPECT_EQ(drives->currentIndex(), 1);
}

TEST_F(MainWindowGui, HelpOpensTheViewerFromTheButtonAndF1AndQuitHelpClosesIt) {
  gui.tree.Write("bin/MIVEXWIN.HLP", "<html><body><h1>The mivex guide</h1></body></html>");
  gui.p().state.helpFilePath = gui.tree.Path("bin/MIVEXWIN.HLP");
  ClickWidget(MainWidget<QPushButton>("cmdHelp"));
  QWidget* viewer = GuiProgram::Window("helpViewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->windowTitle(), "mivex - help");
  EXPECT_TRUE(viewer->findChild<QTextBrowser*>()->toPlainText().contains("The mivex guide"));

  gui.face->ui().QuitHelp();
  // Closing help hides the viewer and keeps the widget, which is why the same pointer can be used
  // below.
  EXPECT_FALSE(viewer->isVisible());

  // F1 anywhere in the window, and a missing file: an empty viewer, no message.
  gui.p().state.helpFilePath = gui.tree.Path("bin/MISSING.HLP");
  // The key goes to a check box that has no part in help, so the window has to pick it up.
  PressKey(MainWidget<QWidget>("chkAsk"), Qt::Key_F1);
  EXPECT_TRUE(viewer->isVisible());
  // The guide shown earlier must be cleared, not left standing when the new file cannot be read.
  EXPECT_TRUE(viewer->findChild<QTextBrowser*>()->toPlainText().isEmpty());
  EXPECT_TRUE(gui.boxes.empty());
}

TEST_F(MainWindowGui, EscapeClicksCancelOnlyWhileItIsEnabled) {
  int cancels = 0;
  gui.main().cmdCancel.onClick = [&] { ++cancels; };
  gui.main().cmdCancel.SetEnabled(false);
  // The key is sent to the text box, so Cancel needs no focus to be clicked, only to be enabled.
  PressKey(MainWidget<QWidget>("txtFilespec"), Qt::Key_Escape);
  EXPECT_EQ(cancels, 0);
  gui.main().cmdCancel.SetEnabled(true);
  PressKey(MainWidget<QWidget>("txtFilespec"), Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
}

TEST_F(MainWindowGui, ClosingTheWindowAsksTheModelAndEndProgramClosesEverything) {
  int requests = 0;
  gui.main().onCloseRequest = [&] { ++requests; };
  QWidget* window = GuiProgram::Window("frmMivex");
  // close() returns false because the window refuses the close event and passes the request to the
  // model. With the counter in place of the handler, nothing goes on to end the program.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(window->isVisible());

  // Ending closes the windows and records the status, but the process runs on, so both can be read
  // here.
  gui.face->ui().EndProgram(2);
  EXPECT_TRUE(gui.face->programEnded());
  EXPECT_EQ(gui.face->endStatus(), 2);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowGui, ScreenSizeClipboardAndPrinter) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The reverse of the layout's division: a screen 1024 pixels wide gives 15360 twips.
  EXPECT_EQ(gui.face->ui().ScreenWidthTwips(), screen.width() * 15);
  EXPECT_EQ(gui.face->ui().ScreenHeightTwips(), screen.height() * 15);
  // The program's CR LF text travels as the desktop's LF text.
  gui.face->ui().SetClipboardText("script=a\r\nCOPY\r\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "script=a\nCOPY\n");
  EXPECT_TRUE(gui.face->ui().ClipboardHasText());
  EXPECT_EQ(gui.face->ui().ClipboardText(), "script=a\r\nCOPY\r\n");
  // No printer on the test machine: a message, nothing printed.
  EXPECT_EQ(gui.face->ui().PrintText("x\r\n"), "No printer is available: nothing was printed.");
}

}  // namespace
}  // namespace mivex::testing

namespace mivex::testing {
namespace {

TEST(MainWindowFocusGui, TheFocusStartsOnTheSourceDriveAndShowsOnEveryControl) {
  GuiProgram gui;
  // Reading the scripts and the command line's directories pass through busy states.
  gui.tree.Write("config/mivex/MIVEXWIN.INI", "script=a\r\nBEEP\r\n\a\r\n");
  gui.p().commandLineTail = "source=C:\\ dest=D:\\";
  // The script file and the command line have to be in place before this call.
  StartUp(gui.p());
  QApplication::processEvents();
  QWidget* drives = MainWidget<QWidget>("drvSource");
  // Qt and the model each keep their own idea of the focus, and the two have to agree.
  EXPECT_EQ(QApplication::focusWidget(), drives);
  EXPECT_TRUE(gui.main().drvSource.HasFocus());

  // Every control that can take the focus looks different with it than without.
  QWidget* elsewhere = MainWidget<QWidget>("txtFilespec");
  for (const LayoutRow& row : kLayout) {
    QWidget* widget = MainWidget<QWidget>(row.name);
    // A disabled widget cannot take the focus, and the hasFocus check below would stop the test on
    // it.
    if (!row.takesFocus || !widget->isEnabled()) continue;
    SCOPED_TRACE(row.name);
    // The text box cannot be its own place to move the focus to, so the drive list stands in for
    // this one round; the end of the loop sets it back.
    if (widget == elsewhere) elsewhere = drives;
    widget->setFocus(Qt::OtherFocusReason);
    // Lets pending focus and paint events run, so that the picture is taken in the settled state.
    QApplication::processEvents();
    ASSERT_TRUE(widget->hasFocus());
    QImage focused = widget->grab().toImage();
    elsewhere->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // The pictures are compared pixel by pixel, so a single differing pixel is enough to pass.
    EXPECT_NE(widget->grab().toImage(), focused);
    elsewhere = MainWidget<QWidget>("txtFilespec");
  }
}

}  // namespace
}  // namespace mivex::testing
