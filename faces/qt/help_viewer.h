// Our own help viewer: one window showing the help file's HTML, with Back, Forward,
// Contents and Find. It stays usable beside a modal dialog (see QtUi::ShowModal).
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QLineEdit;
class QTextBrowser;
class QToolBar;

namespace mivex::qt {

class HelpViewer : public QMainWindow {
 public:
  HelpViewer();

  // Shows html at the top, or at the anchor named; the history starts afresh. Its
  // pictures are read by loadPicture, by their plain names (nothing else is read).
  void ShowDocument(const QString& html, std::function<QByteArray(const QString&)> loadPicture,
                    const QString& anchor);
  // Sizes the viewer to fit the screen it opens on, whatever its scale, and centres it on
  // the window that asked for it (none: on the screen).
  void PlaceOver(QWidget* asking);

  // Moves to an anchor of the document ("" for the top) as a followed link does.
  void GoTo(const QString& anchor);
  void Back();
  void Forward();
  void Contents();
  // Selects the next occurrence of the find bar's text, from the wrap-around start
  // when there is none further down.
  void FindNext();

  QTextBrowser* browser() const { return browser_; }
  QLineEdit* findBox() const { return findBox_; }
  bool canGoBack() const { return position_ > 0; }
  bool canGoForward() const { return position_ + 1 < history_.size(); }

 private:
  void ScrollTo(const QString& anchor);
  void UpdateActions();

  QTextBrowser* browser_;
  QToolBar* findBar_;
  std::function<QByteArray(const QString&)> loadPicture_;
  friend class HelpBrowser;
  QLineEdit* findBox_;
  QAction* back_;
  QAction* forward_;
  // The places visited, as scroll positions; position_ is the one shown.
  std::vector<int> history_;
  size_t position_ = 0;
};

}  // namespace mivex::qt
