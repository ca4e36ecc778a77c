// The help viewer: moving through the guide by links, Back, Forward, Contents and
// Find with their keys; usable beside a modal dialog; the guide's pictures found.
#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "core/models/editor/editor_behaviour.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/scratch_disk.h"

namespace mivex::testing {
namespace {

// A guide long enough to scroll: a title, the contents further down, the end far down.
std::string LongGuide() {
  std::string html = "<h1>Guide</h1>";
  for (int i = 0; i < 60; ++i) html += "<p>intro " + std::to_string(i) + "</p>";
  html += "<h2><a name=\"contents\"></a>Contents</h2><p><a href=\"#end\">to the end</a></p>";
  for (int i = 0; i < 200; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  html += "<h2 id=\"end\">The end</h2><p>the needle is here</p>";
  // The text after the last heading leaves room to scroll, so that going to "end" is not cut short
  // by the scroll bar's maximum.
  for (int i = 0; i < 60; ++i) html += "<p>after " + std::to_string(i) + "</p>";
  return html;
}

// The pointers are borrowed from Qt's widgets, not owned, and stay null when there is no help
// viewer. scrolled() dereferences text, so a test has to check that first.
struct Viewer {
  QWidget* window = nullptr;
  QTextBrowser* text = nullptr;
  int scrolled() const { return text->verticalScrollBar()->value(); }
};

Viewer FindViewer() {
  Viewer viewer;
  viewer.window = GuiProgram::Window("helpViewer");
  if (viewer.window != nullptr) viewer.text = viewer.window->findChild<QTextBrowser*>();
  // Pending events are run before returning, so that layout and scrolling left to the event loop
  // are settled when a test reads the position.
  QApplication::processEvents();
  return viewer;
}

TEST(HelpViewerGui, LinksBackForwardContentsAndFindWorkWithTheirKeys) {
  GuiProgram gui;
  gui.tree.Write("bin/MIVEXWIN.HLP", LongGuide());
  gui.face->ui().ShowHelpContents(gui.tree.Path("bin/MIVEXWIN.HLP"));
  Viewer viewer = FindViewer();
  ASSERT_NE(viewer.text, nullptr);
  EXPECT_EQ(viewer.scrolled(), 0);

  // Emitting the signal stands in for a click without having to find the link on screen. The
  // position is read right after it, so the viewer has to scroll within the emit itself.
  emit viewer.text->anchorClicked(QUrl("#end"));
  int atEnd = viewer.scrolled();
  EXPECT_GT(atEnd, 0);
  // Nothing outside the file is opened.
  emit viewer.text->anchorClicked(QUrl("https://example.org/"));
  EXPECT_EQ(viewer.scrolled(), atEnd);
  // A source that is still empty shows that the browser did not navigate to an address on its own.
  EXPECT_TRUE(viewer.text->source().isEmpty());

  // The history holds the top and the end. Had the refused link left an entry as well, this first
  // step back would land at atEnd instead of 0.
  WindowSystemKey(viewer.window, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(viewer.scrolled(), 0);
  WindowSystemKey(viewer.window, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(viewer.scrolled(), atEnd);
  WindowSystemKey(viewer.window, Qt::Key_Backspace);
  EXPECT_EQ(viewer.scrolled(), 0);

  // The contents heading follows 60 paragraphs and precedes 200 more, so its position must lie
  // strictly between the top and the end.
  WindowSystemKey(viewer.window, Qt::Key_Home, Qt::AltModifier);  // Contents
  int atContents = viewer.scrolled();
  EXPECT_GT(atContents, 0);
  EXPECT_LT(atContents, atEnd);

  // Ctrl+F opens the find bar; Enter finds; Backspace there erases, not goes back.
  WindowSystemKey(viewer.window, Qt::Key_F, Qt::ControlModifier);
  auto* findBox = viewer.window->findChild<QLineEdit*>("helpFindText");
  ASSERT_NE(findBox, nullptr);
  EXPECT_TRUE(findBox->isVisible());
  EXPECT_TRUE(findBox->hasFocus());
  // Capitals here against small letters in the guide show that the search ignores case; the
  // selection then holds the guide's own spelling.
  findBox->setText("NEEDLE");
  WindowSystemKey(viewer.window, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(viewer.text->textCursor().selectedText(), "needle");
  int atNeedle = viewer.scrolled();
  // Compared with the contents and not with atEnd, because a search need only bring the match into
  // view, not to the top of the window.
  EXPECT_GT(atNeedle, atContents);
  // The key goes to whatever has the focus, so this also checks that the search left the focus in
  // the find box, with its cursor at the end of the text.
  WindowSystemKey(viewer.window, Qt::Key_Backspace);
  EXPECT_EQ(findBox->text(), "NEEDL");
  EXPECT_EQ(viewer.scrolled(), atNeedle);
}

TEST(HelpViewerGui, UsableBesideTheModalAboutBoxWhereF1OnOkOpensTopicTwo) {
  GuiProgram gui;
  std::string guide = LongGuide();
  // Puts the topic's anchor at the last heading, far enough down that arriving there gives a
  // scroll position above 0.
  guide.replace(guide.find("<h2 id=\"end\">"), 4, "<h2><a name=\"context-2\"></a>");
  gui.tree.Write("bin/MIVEXWIN.HLP", guide);
  gui.p().state.helpFilePath = gui.tree.Path("bin/MIVEXWIN.HLP");
  gui.p().main.Show();
  // If the viewer is not found, both positions stay -1 and the two comparisons at the end fail.
  int atTopic = -1;
  int afterPageUp = -1;
  bool aboutModal = false;
  // ShowAboutBox blocks until the box closes, so the steps are queued first and run inside the
  // box's own event loop.
  QTimer::singleShot(0, [&] {
    QWidget* about = GuiProgram::Window("frmAbout");
    aboutModal = about != nullptr && about->isModal() && about->isVisible();
    auto* okay = GuiProgram::Widget<QPushButton>("frmAbout", "cmdOkay");
    okay->setFocus();
    PressKey(okay, Qt::Key_F1);
    Viewer viewer = FindViewer();
    if (viewer.text == nullptr) return;
    atTopic = viewer.scrolled();
    // Keys reach the viewer while the box is still open.
    WindowSystemKey(viewer.window, Qt::Key_PageUp);
    afterPageUp = viewer.scrolled();
    // The viewer has the keyboard now (its Esc would close it): the box is closed by Okay.
    ClickWidget(okay);
  });
  ShowAboutBox(gui.p());
  EXPECT_TRUE(aboutModal);
  EXPECT_GT(atTopic, 0);
  // A key held back by the modal box would leave the position at atTopic, so a smaller value
  // proves that it arrived.
  EXPECT_LT(afterPageUp, atTopic);
  EXPECT_FALSE(gui.p().about.visible());
  // Beside no modal window, the viewer stands on its own again.
  EXPECT_EQ(FindViewer().window->windowHandle()->transientParent(), nullptr);
}

TEST(HelpViewerGui, PicturesBesideTheHelpFileAreShown) {
  GuiProgram gui;
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString(gui.tree.Path("bin/window.png"))));
  gui.tree.Write("bin/MIVEXWIN.HLP", "<p><img src=\"window.png\"></p>");
  gui.face->ui().ShowHelpContents(gui.tree.Path("bin/MIVEXWIN.HLP"));
  Viewer viewer = FindViewer();
  ASSERT_NE(viewer.text, nullptr);
  // Asks with the bare name from the img tag, as the document does, so the viewer has to resolve
  // it against the help file's directory.
  QVariant loaded = viewer.text->loadResource(QTextDocument::ImageResource, QUrl("window.png"));
  EXPECT_FALSE(loaded.isNull());
}

// The shipped guide, beside the built program: every picture it names is there too.
TEST(HelpViewerGui, TheBuiltGuidesPicturesLieBesideIt) {
  const char* binary = std::getenv("MIVEX_BINARY");
  ASSERT_NE(binary, nullptr) << "run through ctest";
  QString directory = QFileInfo(QString::fromLocal8Bit(binary)).absolutePath();
  std::ifstream file((directory + "/MIVEXWIN.HLP").toStdString());
  ASSERT_TRUE(file.good());
  std::stringstream html;
  html << file.rdbuf();
  // [^>]* keeps a match inside one tag, and group 1 is the file name: <img width="9" src="a.png">
  // gives a.png.
  QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
  int pictures = 0;
  auto matches = image.globalMatch(QString::fromStdString(html.str()));
  while (matches.hasNext()) {
    QString name = matches.next().captured(1);
    ++pictures;
    // QImage is null for a missing file and also for one that cannot be decoded, so this checks
    // both.
    EXPECT_FALSE(QImage(directory + "/" + name).isNull()) << name.toStdString();
  }
  // Without a minimum, a guide in which the pattern matched nothing would pass with the loop never
  // entered.
  EXPECT_GE(pictures, 4);
}

// The shipped guide as the program finds it, on a drive: beside the built program, and
// in the data directory of a copy installed by cmake --install.
TEST(HelpViewerGui, TheGuidesPicturesRenderFromABuildAndFromAnInstalledCopy) {
  const char* build = std::getenv("MIVEX_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "run through ctest";
  // Declared before gui, whose drive F: points into this tree, so it is destroyed after the
  // program that uses it.
  TempTree installed;
  ASSERT_EQ(RunCommand("cmake --install " + std::string(build) + " --prefix " +
                       installed.Path("usr") + " >/dev/null"),
            "");
  GuiProgram gui("E=" + std::string(build) + ";F=" + installed.Path("usr/share/mivex"));
  for (const char* guide : {"E:\\MIVEXWIN.HLP", "F:\\mivexwin.hlp"}) {
    SCOPED_TRACE(guide);
    gui.p().state.helpFilePath = guide;
    gui.p().ui.ShowHelpContents(guide);
    Viewer viewer = FindViewer();
    ASSERT_NE(viewer.text, nullptr);
    QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    // The names are taken from the loaded document, not from the file on disk, so they are the
    // ones the viewer itself has to resolve.
    auto matches = image.globalMatch(viewer.text->document()->toHtml());
    int pictures = 0;
    while (matches.hasNext()) {
      QString name = matches.next().captured(1);
      ++pictures;
      QVariant loaded = viewer.text->document()->resource(QTextDocument::ImageResource, name);
      EXPECT_TRUE(loaded.isValid()) << name.toStdString();
    }
    EXPECT_GE(pictures, 4);
    // A name that would leave the guide's directory is not read.
    EXPECT_FALSE(
        viewer.text->loadResource(QTextDocument::ImageResource, QUrl("../MIVEXWIN.HLP")).isValid());
  }
}

TEST(HelpViewerGui, EscClosesTheFindBarThenTheViewer) {
  GuiProgram gui;
  gui.tree.Write("bin/MIVEXWIN.HLP", LongGuide());
  gui.face->ui().ShowHelpContents(gui.tree.Path("bin/MIVEXWIN.HLP"));
  Viewer viewer = FindViewer();
  ASSERT_NE(viewer.window, nullptr);
  // Opening the find bar moves the focus into it, so the first Esc below is pressed there and must
  // hide the bar alone; the second then closes the window.
  WindowSystemKey(viewer.window, Qt::Key_F, Qt::ControlModifier);
  auto* findBox = viewer.window->findChild<QLineEdit*>("helpFindText");
  ASSERT_NE(findBox, nullptr);
  ASSERT_TRUE(findBox->isVisible());
  WindowSystemKey(viewer.window, Qt::Key_Escape);
  EXPECT_FALSE(findBox->isVisible());
  EXPECT_TRUE(viewer.window->isVisible());
  WindowSystemKey(viewer.window, Qt::Key_Escape);
  EXPECT_FALSE(viewer.window->isVisible());
}

TEST(HelpViewerGui, F1InAMessageBoxOpensTheGuideAtItsMessagesSection) {
  GuiProgram gui({}, false, /*realMessageBoxes=*/true);
  std::string guide = LongGuide();
  guide.replace(guide.find("<h2 id=\"end\">"), 4, "<h2><a name=\"questions\"></a>");
  gui.tree.Write("bin/MIVEXWIN.HLP", guide);
  gui.p().state.helpFilePath = gui.tree.Path("bin/MIVEXWIN.HLP");
  gui.p().main.Show();
  // The start values differ, so the final equality cannot hold by accident if the box or the
  // viewer never appears. -1 in scrolled also marks that the steps have not run yet.
  int scrolled = -1;
  int atSection = -2;
  // A repeating timer, because the message box may not be the active modal widget yet at the first
  // tick; ticks before that do nothing.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || scrolled != -1) return;
    // Set before the key is sent: FindViewer runs events, in which this timer can fire again, and
    // the check above then turns that second call away.
    scrolled = 0;
    WindowSystemKey(box, Qt::Key_F1);
    Viewer viewer = FindViewer();
    if (viewer.text != nullptr) {
      scrolled = viewer.scrolled();
      // The expected position is measured in the same browser by going to the anchor directly, so
      // the test depends on no font or window size.
      viewer.text->scrollToAnchor("questions");
      atSection = viewer.scrolled();
    }
    // The box is still open and waits for its answer.
    if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
  });
  poll.start(0);
  gui.p().ui.MessageBox("Copy C:\\DATA\\A.TXT", MB_YESNOCANCEL | MB_ICONQUESTION, "mivex");
  // Equality alone would also hold with both at 0, as when the guide opens at its top and the
  // anchor is not found.
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(scrolled, atSection);
}

}  // namespace
}  // namespace mivex::testing
