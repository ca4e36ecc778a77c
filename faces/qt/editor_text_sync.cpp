/*
 * Carries text and selection between the script editor's widget and its model. A change on either
 * side is narrowed to one differing stretch and replayed on the other, with positions and line
 * ends converted on the way. The flag fromWidget_ and the counter applying_ stop a change from
 * coming back to the side it started on, and shadow_ tells a real edit from a signal that changed
 * no text.
 */
#include "faces/qt/editor_text_sync.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "base/text.h"
#include "core/models/controls.h"
#include "faces/qt/text_bridge.h"
#include "faces/qt/widgets.h"

namespace mivex::qt {

namespace {

// The one changed stretch between two texts: prefix and suffix lengths they share,
// never splitting a surrogate pair.
void CommonEnds(const QString& before, const QString& after, int* prefix, int* suffix) {
  int limit = static_cast<int>(std::min(before.size(), after.size()));
  int p = 0;
  while (p < limit && before[p] == after[p]) ++p;
  if (p > 0 && before[p - 1].isHighSurrogate()) --p;
  // The suffix may not reach into the prefix: for "aa" becoming "aaa" the prefix is 2 and the
  // suffix 0, so one "a" is inserted at position 2.
  int s = 0;
  while (s < limit - p && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
  if (s > 0 && before[before.size() - s].isLowSurrogate()) --s;
  *prefix = p;
  *suffix = s;
}

}  // namespace

EditorTextSync::EditorTextSync(TextBox& box, ScriptTextEdit* edit)
    : QObject(edit), box_(box), edit_(edit) {
  edit_->onInsert = [this](const QString& text) { return alive_ && OnInsert(text); };
  QObject::connect(edit_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (alive_ && applying_ == 0) OnContentsChanged();
  });
  auto syncSelection = [this] {
    if (alive_ && applying_ == 0) SyncSelection();
  };
  QObject::connect(edit_, &QPlainTextEdit::selectionChanged, this, syncSelection);
  QObject::connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, syncSelection);
}

void EditorTextSync::ApplyText() {
  if (fromWidget_) return;
  ++applying_;
  QString wanted = ToQString(text::FromCrLf(box_.text()));
  QString shown = edit_->toPlainText();
  if (wanted != shown) {
    int prefix = 0;
    int suffix = 0;
    CommonEnds(shown, wanted, &prefix, &suffix);
    QTextCursor cursor(edit_->document());
    cursor.setPosition(prefix);
    cursor.setPosition(static_cast<int>(shown.size()) - suffix, QTextCursor::KeepAnchor);
    cursor.insertText(wanted.mid(prefix, wanted.size() - suffix - prefix));
  }
  // Read back from the widget, not copied from wanted, because later comparisons are made against
  // what the widget itself returns.
  shadow_ = edit_->toPlainText();
  --applying_;
  ApplySelection();
}

void EditorTextSync::ApplySelection() {
  if (fromWidget_) return;
  int start = WidgetPosition(box_.text(), box_.selStart());
  int end = WidgetPosition(box_.text(), box_.selStart() + box_.selLength());
  QTextCursor cursor = edit_->textCursor();
  if (cursor.selectionStart() == start && cursor.selectionEnd() == end) return;
  ++applying_;
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
  edit_->ensureCursorVisible();
  --applying_;
}

void EditorTextSync::ForgetHistory() {
  edit_->document()->clearUndoRedoStacks();
}

void EditorTextSync::SyncSelection() {
  // While an edit is still on its way to the model, positions would not match.
  if (edit_->toPlainText() != shadow_) return;
  QTextCursor cursor = edit_->textCursor();
  size_t from = ModelPosition(box_.text(), cursor.selectionStart());
  size_t to = ModelPosition(box_.text(), cursor.selectionEnd());
  ++applying_;
  box_.SetSelection(from, to - from);
  --applying_;
}

void EditorTextSync::OnContentsChanged() {
  QString now = edit_->toPlainText();
  if (now == shadow_) return;
  int prefix = 0;
  int suffix = 0;
  CommonEnds(shadow_, now, &prefix, &suffix);
  // Positions are worked out in the model's text before it changes; shadow_ still matches that
  // text here, while now does not.
  size_t from = ModelPosition(box_.text(), prefix);
  size_t to = ModelPosition(box_.text(), static_cast<int>(shadow_.size()) - suffix);
  std::string added = text::ToCrLf(ToBytes(now.mid(prefix, now.size() - suffix - prefix)));
  ++applying_;
  fromWidget_ = true;
  box_.SetSelection(from, to - from);
  bool accepted = box_.ReplaceSelection(added);
  fromWidget_ = false;
  --applying_;
  if (!accepted || ToQString(text::FromCrLf(box_.text())) != now) {
    // Refused (too long) or changed by a handler: the model's text stands.
    QTimer::singleShot(0, this, [this] {
      // Put off until the event loop runs again, because the widget is still inside its own change
      // signal here.
      if (alive_) ApplyText();
    });
    return;
  }
  shadow_ = now;
  SyncSelection();
}

// The selection is brought over first, since the model replaces its own selection. fromWidget_
// stays false, so the model's change is let through to the widget by ApplyText.
bool EditorTextSync::OnInsert(const QString& text) {
  SyncSelection();
  return box_.ReplaceSelection(text::ToCrLf(ToBytes(text)));
}

}  // namespace mivex::qt
