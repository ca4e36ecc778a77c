/*
 * Builds the program icon from embedded pictures and adapts three Qt widgets by overriding their
 * painting, focus and input handlers. The directory list leaves its look to a delegate, which
 * reads each entry's level from the item data and the focus from the list, so a focus change has
 * to repaint the list. The text box passes typed and pasted text to onInsert and then skips Qt's
 * own insertion, so the handler itself must change the text. Without a handler it acts as a plain
 * QPlainTextEdit.
 */
#include "faces/qt/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

// Resources of a static library must be registered by name, outside any namespace.
static void RegisterResources() {
  Q_INIT_RESOURCE(resources);
}

namespace mivex::qt {

QIcon ProgramIcon() {
  // The static makes the registration run once, on the first call, before any picture path is
  // looked up.
  static bool registered = (RegisterResources(), true);
  (void)registered;
  QIcon icon;
  // Every size the package installs, so that no desktop scales a picture of another.
  for (int size : kProgramIconSizes) {
    icon.addFile(QStringLiteral(":/mivex/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

PanelLabel::PanelLabel(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setTextFormat(Qt::PlainText);
  setMargin(0);
  setIndent(3);
}

void PanelLabel::paintEvent(QPaintEvent* event) {
  // The single-line drawing below would lose the line breaks, so such text is left to QLabel.
  if (text().contains(QLatin1Char('\n'))) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  // The indent is taken off both sides, and the text is shortened to the width that remains.
  QRect area = contentsRect().adjusted(indent(), 0, -indent(), 0);
  QString shown = fontMetrics().elidedText(text(), Qt::ElideLeft, area.width());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

namespace {

// Indents each entry by its level, as a directory list draws its tree.
class DirListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kIndent = 10;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves, so the highlight starts at the indent too: level 2 begins 20
    // pixels in.
    indented.rect.setLeft(option.rect.left() + kIndent * index.data(kDirLevelRole).toInt());
    bool listFocused = option.widget != nullptr && option.widget->hasFocus();
    if (listFocused || !(option.state & QStyle::State_Selected)) {
      QStyledItemDelegate::paint(painter, indented, index);
      return;
    }
    // Without the focus the current entry is only outlined: the highlight shows
    // which list has the focus.
    indented.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, indented, index);
    // The view goes on using this painter for other entries, so the pen is put back afterwards.
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
    painter->drawRect(indented.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the same indent that paint takes off the left, so that deep entries keep room for their
    // text.
    size.rwidth() += kIndent * index.data(kDirLevelRole).toInt();
    return size;
  }
};

}  // namespace

DirListWidget::DirListWidget(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new DirListDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setIconSize(QSize(16, 16));
}

void DirListWidget::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // The selected entry looks different with and without the focus, so the whole viewport is
  // redrawn.
  viewport()->update();
}

void DirListWidget::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

ScriptTextEdit::ScriptTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void ScriptTextEdit::keyPressEvent(QKeyEvent* event) {
  if (onInsert && !isReadOnly()) {
    // Shift and the keypad flag are masked out, so capitals and the keypad's Enter still count as
    // plain typing.
    Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString inserted;
    if (modifiers == Qt::NoModifier) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        inserted = QStringLiteral("\n");
      } else if (event->key() == Qt::Key_Tab) {
        // Key_Tab is matched by key because a tab is not a printable character and would fail the
        // test below.
        inserted = QStringLiteral("\t");
      } else if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        inserted = event->text();
      }
    }
    if (!inserted.isEmpty()) {
      // A refusal only beeps; the event is accepted either way, or the base class would insert the
      // text after all.
      if (!onInsert(inserted)) QApplication::beep();
      ensureCursorVisible();
      event->accept();
      return;
    }
  }
  // Shortcuts, cursor keys and deletions reach Qt unchanged, as does all input while the box is
  // read-only.
  QPlainTextEdit::keyPressEvent(event);
}

void ScriptTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!onInsert || source == nullptr) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // With a handler set, content that has no text form is dropped without a beep.
  if (!source->hasText()) return;
  if (!onInsert(source->text())) QApplication::beep();
  ensureCursorVisible();
}

}  // namespace mivex::qt
