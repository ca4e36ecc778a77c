/*
 * Shows one HTML document in a window and keeps a browsing history of scroll offsets within it.
 * ShowDocument must come before any move, as it gives the history its first entry. Followed links
 * and Contents both end in GoTo, which records the place left and the place reached; Back and
 * Forward only step through those entries. While the text is laid out, the browser asks its
 * viewer's current loader for each picture. Searching moves the text cursor and leaves the history
 * alone.
 */
#include "faces/qt/help_viewer.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

#include "faces/qt/widgets.h"

namespace mivex::qt {

// The guide's pictures lie beside it; they are read through the viewer's loader.
class HelpBrowser : public QTextBrowser {
 public:
  HelpBrowser(HelpViewer* viewer) : QTextBrowser(viewer), viewer_(viewer) {}
  QVariant loadResource(int type, const QUrl& name) override {
    // The first character may not be a dot and no slash is accepted: "map-1.png" passes, while
    // "../map.png" and "img/map.png" are refused.
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    // An invalid QVariant means no resource. The base class is never asked, so style sheets and
    // other documents are not loaded from disk.
    if (type != QTextDocument::ImageResource || !viewer_->loadPicture_) return {};
    const QString file = name.toString();
    if (!kPlainName.match(file).hasMatch()) return {};
    QByteArray bytes = viewer_->loadPicture_(file);
    if (bytes.isEmpty()) return {};
    return bytes;
  }

 private:
  // Also the parent widget. Its loader is looked up at each request, so a newly shown document
  // uses its own.
  HelpViewer* viewer_;
};

HelpViewer::HelpViewer() : QMainWindow(nullptr) {
  setObjectName(QStringLiteral("helpViewer"));
  setWindowTitle(QStringLiteral("mivex - help"));
  setWindowIcon(ProgramIcon());
  // Closing this window does not count towards Qt's quitting after the last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(720, 540);

  browser_ = new HelpBrowser(this);
  browser_->setObjectName(QStringLiteral("helpText"));
  // The browser then only reports clicks and does not load a target itself, which would replace
  // the document and bypass history_.
  browser_->setOpenLinks(false);
  setCentralWidget(browser_);
  // The help file refers only to places inside itself; nothing else is opened.
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // "#copy" goes to the anchor "copy"; "other.html#copy" has a path and is ignored.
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
  findBar_->addAction(QStringLiteral("Close"), findBar_, &QWidget::hide);
  findBar_->hide();
  // Esc closes the find bar while it has the keyboard, else the viewer.
  auto* escape = new QAction(this);
  escape->setObjectName(QStringLiteral("helpEscape"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  addAction(escape);
  connect(escape, &QAction::triggered, this, [this] {
    // With no focused widget isAncestorOf gets null and returns false, so Esc closes the viewer
    // even if the find bar is open.
    if (findBar_->isVisible() && findBar_->isAncestorOf(QApplication::focusWidget())) {
      findBar_->hide();
      browser_->setFocus(Qt::OtherFocusReason);
    } else {
      close();
    }
  });
  connect(find, &QAction::triggered, this, [this] {
    // Shown first, because a hidden box cannot take the keyboard. Selecting the old text lets
    // typing replace it.
    findBar_->show();
    findBox_->setFocus(Qt::ShortcutFocusReason);
    findBox_->selectAll();
  });
  // history_ is still empty here, so both Back and Forward start disabled.
  UpdateActions();
}

void HelpViewer::ShowDocument(const QString& html,
                              std::function<QByteArray(const QString&)> loadPicture,
                              const QString& anchor) {
  // Set before setHtml, since laying out the new text may already request its pictures.
  loadPicture_ = std::move(loadPicture);
  browser_->setHtml(html);
  // The 0 only holds the place until the scroll to the anchor gives the real offset.
  history_.assign(1, 0);
  position_ = 0;
  ScrollTo(anchor);
  history_[0] = browser_->verticalScrollBar()->value();
  UpdateActions();
  browser_->setFocus(Qt::OtherFocusReason);
}

void HelpViewer::PlaceOver(QWidget* asking) {
  QScreen* screen = asking != nullptr ? asking->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // Room for the frame that the window manager adds around it.
  constexpr int kFrame = 40;
  // On an 800 by 600 area the limits are 720 - 40 and 540 - 40, giving 680 by 500; a 1920 by 1080
  // area leaves the full 720 by 540.
  QSize size = QSize(720, 540).boundedTo(
      QSize(available.width() * 9 / 10 - kFrame, available.height() * 9 / 10 - kFrame));
  resize(size);
  QPoint centre = asking != nullptr ? asking->frameGeometry().center() : available.center();
  // Used for placing only: 680 by 500 becomes 700 by 540 with the frame's share.
  QRect placed(QPoint(0, 0), size + QSize(kFrame / 2, kFrame));
  placed.moveCenter(centre);
  // Within the screen, whatever part of it the asking window takes.
  placed.moveLeft(std::clamp(placed.left(), available.left(),
                             std::max(available.left(), available.right() - placed.width())));
  // std::clamp needs an upper bound not below the lower one. The max ensures it, so a window too
  // tall for the screen starts at its top edge.
  placed.moveTop(std::clamp(placed.top(), available.top(),
                            std::max(available.top(), available.bottom() - placed.height())));
  move(placed.topLeft());
}

void HelpViewer::ScrollTo(const QString& anchor) {
  if (anchor.isEmpty()) {
    // Moving the cursor too makes the next search begin at the top.
    browser_->moveCursor(QTextCursor::Start);
    browser_->verticalScrollBar()->setValue(0);
  } else {
    browser_->scrollToAnchor(anchor);
  }
}

void HelpViewer::GoTo(const QString& anchor) {
  // The user may have scrolled since arriving, so the entry is refreshed before leaving. With {0,
  // 300, 700}, position 1 and the view at 350, going to an anchor at 900 gives {0, 350, 900} and
  // position 2.
  history_[position_] = browser_->verticalScrollBar()->value();
  // A new move drops the places ahead, as they no longer follow from this one.
  history_.resize(position_ + 1);
  ScrollTo(anchor);
  history_.push_back(browser_->verticalScrollBar()->value());
  ++position_;
  UpdateActions();
}

void HelpViewer::Back() {
  if (!canGoBack()) return;
  // Stored so that Forward returns to where the reader was, not to where the link first landed.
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
      // Anchor names sit on the text fragments' formats, so each block's fragments are searched
      // until one matches.
      hasContents = it.fragment().charFormat().anchorNames().contains(QStringLiteral("contents"));
    }
  }
  GoTo(hasContents ? QStringLiteral("contents") : QString());
}

void HelpViewer::FindNext() {
  QString wanted = findBox_->text();
  if (wanted.isEmpty()) return;
  // The search runs on from the cursor and selects its match, so repeated calls advance through
  // the text.
  if (!browser_->find(wanted)) {
    QTextCursor start = browser_->textCursor();
    start.movePosition(QTextCursor::Start);
    // Wraps around once: a match above the old cursor is found now, and the beep means the text
    // occurs nowhere.
    browser_->setTextCursor(start);
    if (!browser_->find(wanted)) QApplication::beep();
  }
}

// Needed after every change to history_ or position_, or the buttons would show a stale state.
void HelpViewer::UpdateActions() {
  back_->setEnabled(canGoBack());
  forward_->setEnabled(canGoForward());
}

}  // namespace mivex::qt
