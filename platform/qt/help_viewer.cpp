/*
 * Shows one HTML document in a text browser window and lets the reader move inside it by links,
 * history and text search. ShowDocument starts a fresh history, and from then on link clicks and
 * Contents go through GoTo, which records the place being left and adds the new one. The history
 * holds vertical scroll values, not anchors, and position_ is the index of the entry on screen.
 * Back and Forward only move that index, and each change of it is followed by UpdateActions so
 * that the buttons match.
 */
#include "platform/qt/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

#include "platform/qt/widgets.h"

namespace mivex::qt {

HelpViewer::HelpViewer() : QMainWindow(nullptr) {
  setObjectName(QStringLiteral("helpViewer"));
  setWindowTitle(QStringLiteral("mivex - help"));
  setWindowIcon(ProgramIcon());
  // Closing the help window never counts towards ending the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(720, 540);

  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("helpText"));
  // The browser must not follow links by itself: it would move without the history knowing. It
  // still emits anchorClicked, which is handled below.
  browser_->setOpenLinks(false);
  setCentralWidget(browser_);
  // The help file refers only to places inside itself; nothing else is opened.
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // A link such as "#keys" has only a fragment and goes to GoTo("keys"); "other.htm#keys" has a
    // path as well and is ignored.
    if (url.hasFragment() && url.path().isEmpty() && url.host().isEmpty()) GoTo(url.fragment());
  });

  QToolBar* tools = addToolBar(QStringLiteral("Navigation"));
  tools->setObjectName(QStringLiteral("helpTools"));
  tools->setMovable(false);
  back_ = tools->addAction(QStringLiteral("&Back"), this, &HelpViewer::Back);
  back_->setObjectName(QStringLiteral("helpBack"));
  back_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)});
  back_->setToolTip(QStringLiteral("Back (Alt+Left)"));
  forward_ = tools->addAction(QStringLiteral("&Forward"), this, &HelpViewer::Forward);
  forward_->setObjectName(QStringLiteral("helpForward"));
  forward_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  forward_->setToolTip(QStringLiteral("Forward (Alt+Right)"));
  QAction* contents = tools->addAction(QStringLiteral("&Contents"), this, &HelpViewer::Contents);
  contents->setObjectName(QStringLiteral("helpContents"));
  contents->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
  contents->setToolTip(QStringLiteral("Contents (Alt+Home)"));
  QAction* find = tools->addAction(QStringLiteral("F&ind"));
  find->setObjectName(QStringLiteral("helpFind"));
  find->setShortcut(QKeySequence::Find);
  find->setToolTip(QStringLiteral("Find (Ctrl+F)"));
  for (QAction* action : {back_, forward_, contents, find}) {
    action->setShortcutContext(Qt::WindowShortcut);
  }

  findBar_ = new QToolBar(QStringLiteral("Find"), this);
  findBar_->setObjectName(QStringLiteral("helpFindBar"));
  findBar_->setMovable(false);
  addToolBar(Qt::BottomToolBarArea, findBar_);
  findBar_->addWidget(new QLabel(QStringLiteral(" Find: "), findBar_));
  findBox_ = new QLineEdit(findBar_);
  findBox_->setObjectName(QStringLiteral("helpFindText"));
  findBar_->addWidget(findBox_);
  QAction* next = findBar_->addAction(QStringLiteral("&Next"), this, &HelpViewer::FindNext);
  next->setObjectName(QStringLiteral("helpFindNext"));
  connect(findBox_, &QLineEdit::returnPressed, this, &HelpViewer::FindNext);
  QAction* closeFind = findBar_->addAction(QStringLiteral("Close"), findBar_, &QWidget::hide);
  closeFind->setShortcut(QKeySequence(Qt::Key_Escape));
  // Escape closes the bar only while the focus is on it or inside it, so the key keeps its usual
  // meaning in the text.
  closeFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  findBar_->hide();
  connect(find, &QAction::triggered, this, [this] {
    findBar_->show();
    findBox_->setFocus(Qt::ShortcutFocusReason);
    findBox_->selectAll();
  });
  UpdateActions();
}

void HelpViewer::ShowDocument(const QString& html, const QString& imageDirectory,
                              const QString& anchor) {
  // Relative image names in the text are looked up here, so the path is set before the HTML.
  browser_->setSearchPaths(imageDirectory.isEmpty() ? QStringList() : QStringList{imageDirectory});
  browser_->setHtml(html);
  history_.assign(1, 0);
  position_ = 0;
  ScrollTo(anchor);
  // The entry was made as 0; the scroll value actually reached replaces it, since an anchor may
  // lie further down.
  history_[0] = browser_->verticalScrollBar()->value();
  UpdateActions();
  browser_->setFocus(Qt::OtherFocusReason);
}

void HelpViewer::ScrollTo(const QString& anchor) {
  if (anchor.isEmpty()) {
    browser_->moveCursor(QTextCursor::Start);
    browser_->verticalScrollBar()->setValue(0);
  } else {
    browser_->scrollToAnchor(anchor);
  }
}

void HelpViewer::GoTo(const QString& anchor) {
  // The reader may have scrolled since arriving, so the entry is refreshed before leaving. With
  // history {0, 500, 900}, position_ 1 and the bar at 620, going to an anchor at 1300 gives {0,
  // 620, 1300} and position_ 2.
  history_[position_] = browser_->verticalScrollBar()->value();
  // Drops the places ahead, as a new jump makes them unreachable by Forward.
  history_.resize(position_ + 1);
  ScrollTo(anchor);
  history_.push_back(browser_->verticalScrollBar()->value());
  ++position_;
  UpdateActions();
}

void HelpViewer::Back() {
  if (!canGoBack()) return;
  // Stores the current scroll value before moving, so that Forward returns to where the reader was
  // and not to where the jump first landed.
  history_[position_] = browser_->verticalScrollBar()->value();
  --position_;
  browser_->verticalScrollBar()->setValue(history_[position_]);
  UpdateActions();
}

void HelpViewer::Forward() {
  if (!canGoForward()) return;
  history_[position_] = browser_->verticalScrollBar()->value();
  ++position_;
  browser_->verticalScrollBar()->setValue(history_[position_]);
  UpdateActions();
}

void HelpViewer::Contents() {
  // The guide's table of contents, else its top.
  QTextDocument* document = browser_->document();
  bool hasContents = false;
  for (QTextBlock block = document->begin(); block.isValid() && !hasContents;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd() && !hasContents; ++it) {
      // Anchor names belong to the character format of a text fragment, hence the walk through the
      // fragments of each block; both loops end at the first hit.
      hasContents = it.fragment().charFormat().anchorNames().contains(QStringLiteral("contents"));
    }
  }
  // An empty anchor makes ScrollTo go to the top. Using GoTo puts this jump into the history too.
  GoTo(hasContents ? QStringLiteral("contents") : QString());
}

void HelpViewer::FindNext() {
  QString wanted = findBox_->text();
  if (wanted.isEmpty()) return;
  // The search runs from the text cursor and selects what it finds, so a repeated call goes on to
  // the next match. After a miss it starts once more from the top, and beeps only if that fails
  // too; the cursor then stays at the start.
  if (!browser_->find(wanted)) {
    QTextCursor start = browser_->textCursor();
    start.movePosition(QTextCursor::Start);
    browser_->setTextCursor(start);
    if (!browser_->find(wanted)) QApplication::beep();
  }
}

void HelpViewer::UpdateActions() {
  back_->setEnabled(canGoBack());
  forward_->setEnabled(canGoForward());
}

}  // namespace mivex::qt
