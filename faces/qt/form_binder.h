// Binds the windows' control models to real widgets: one top-level window per form,
// one widget per control, placed by its twips geometry. A user's input goes through
// the model's setters (so the handlers run once), and the model's view hooks bring
// the widgets up to date; each side compares values, so nothing echoes back.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/models/controls.h"

class QAction;
class QEventLoop;
class QKeyEvent;
class QWidget;

namespace mivex {
class Program;
}

namespace mivex::qt {

class EditorTextSync;
class FormView;

class FormBinder {
 public:
  explicit FormBinder(Program& program);
  ~FormBinder();  // deletes the windows; touches no model
  FormBinder(const FormBinder&) = delete;
  FormBinder& operator=(const FormBinder&) = delete;

  // Clears every hook this binding set on the models.
  void Unbind();
  FormView* ViewOf(const Form& form) const;
  QWidget* WindowOf(const Form& form) const;
  QWidget* WidgetOf(const Control& control) const;
  // The program's window that was active last and is still shown (a dialog just
  // hidden gives way to the window it was shown over), else the first shown one.
  QWidget* LastActiveWindow() const;
  // Closes every window at the end of the program and leaves any modal loop.
  void CloseAll();

 private:
  QSize decoration_;
  std::vector<QPointer<QWidget>> activations_;  // windows of views_, the last activated last
  std::vector<std::unique_ptr<FormView>> views_;
};

// One window and its controls.
class FormView : public QObject {
 public:
  // decoration: what the window manager's frame adds around a window, shared by
  // all views and updated when a shown window measures it.
  FormView(Form& form, QSize* decoration);
  ~FormView() override;

  Form& form() { return form_; }
  QWidget* window() const { return window_; }
  QWidget* WidgetOf(const Control& control) const { return widgets_.value(&control); }
  void Unbind();
  void CloseAll();
  // Brings the window in line with the model: position, size, shown or hidden.
  void ApplyForm();
  // Tells the model the size of the window's frame and menu bar.
  void ReportFrame();
  // A shown window measured a new decoration.
  std::function<void()> onDecorationMeasured;
  // The window became the active one.
  std::function<void()> onActivated;
  // The modal loop that runs while the window is shown by Ui::ShowModal.
  QEventLoop* modalLoop = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Model to widget, for one change.
  void Apply(Control& control, ControlChange change);
  void ApplyText(Control& control);
  void ApplySelection(Control& control);
  void ApplyItems(Control& control);
  void ApplyModelFocus();
  void KeepOnScreen();

  void CreateWindow();
  QWidget* CreateWidget(Control& control, QWidget* parent);
  void BindMenus();
  void SetTabOrder();

  // Widget to model.
  void SyncLineSelection(TextBox& box);
  void OpenDirectory(DirList& list);
  // The menu item shortcut the key is, as the model names it; null when none.
  const std::string* ShortcutOf(const QKeyEvent* event) const;

  Form& form_;
  QSize* decoration_;
  std::optional<QSize> ownDecoration_;  // measured while the window was shown
  QPointer<QWidget> window_;
  QHash<const Control*, QWidget*> widgets_;
  QHash<const QWidget*, Control*> controls_;
  QHash<const Control*, QAction*> actions_;
  std::vector<Control*> bound_;
  // Above zero while the model's change is being put into a widget: the widget's
  // own signals and focus events then carry nothing back.
  int applying_ = 0;
  bool alive_ = true;
  bool closing_ = false;
  bool haveApplied_ = false;
  bool lastVisible_ = false;
  Geometry lastApplied_;
  std::vector<std::pair<QKeySequence, std::string>> shortcuts_;  // of the menu items
  EditorTextSync* editorSync_ = nullptr;                         // owned by the editor's widget
};

}  // namespace mivex::qt
