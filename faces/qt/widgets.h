// The few widgets the standard set lacks: a 3-D panel that keeps one line of text
// on one line, a directory list that shows its open path indented from the root,
// and the editor's text box that hands every insertion to its model first.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

namespace mivex::qt {

// The program's icon, at the sizes it was drawn at.
// The sizes of the program's icon, as the package installs them into the icon theme.
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The program's icon at every one of those sizes.
QIcon ProgramIcon();

// A sunken panel. Text without a line break stays on one line, cut short with an
// ellipsis on the left, since a path's end says most; text with line breaks is
// shown as its lines.
class PanelLabel : public QLabel {
 public:
  explicit PanelLabel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Entry data: the indentation level of an entry, and whether it is on the open path.
constexpr int kDirLevelRole = Qt::UserRole + 1;
constexpr int kDirOpenRole = Qt::UserRole + 2;

// The current entry is highlighted while the list has the focus, outlined otherwise.
class DirListWidget : public QListWidget {
 public:
  explicit DirListWidget(QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class ScriptTextEdit : public QPlainTextEdit {
 public:
  explicit ScriptTextEdit(QWidget* parent);

  // Text that typing or a paste would put in place of the selection; returns false
  // when the model refuses it (beyond the maximum length).
  std::function<bool(const QString& text)> onInsert;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace mivex::qt
