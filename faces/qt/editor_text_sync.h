// Keeps the editor's text widget and its text box model in line. The model holds
// CR LF text and counts CR LF as two; the widget holds LF text. Only the stretch
// that differs is replaced either way, so the view and the widget's undo history
// stay; the model's kHistory empties that history (after a load or a save).
#pragma once

#include <QObject>
#include <QString>

namespace mivex {
class TextBox;
}

namespace mivex::qt {

class ScriptTextEdit;

class EditorTextSync : public QObject {
 public:
  EditorTextSync(TextBox& box, ScriptTextEdit* edit);

  // Model to widget. Changes that came from the widget itself are not put back.
  void ApplyText();
  void ApplySelection();
  void ForgetHistory();
  // Nothing is carried either way any more (the model is going away).
  void Detach() { alive_ = false; }

 private:
  // Widget to model.
  void SyncSelection();
  void OnContentsChanged();
  bool OnInsert(const QString& text);

  TextBox& box_;
  ScriptTextEdit* edit_;
  bool alive_ = true;
  // Above zero while the model's change is being put into the widget: the widget's
  // own signals then carry nothing back.
  int applying_ = 0;
  // While the widget's edit is on its way to the model, the model's echo of it is
  // not put back into the widget.
  bool fromWidget_ = false;
  QString shadow_;  // the widget's text as last brought in line with the model
};

}  // namespace mivex::qt
