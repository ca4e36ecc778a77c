// The control model: one small object per named control of a window, holding its
// value, caption, enabled state and focus, with a change handler. Setting a value
// runs the handler exactly once, whoever sets it; setting the value it already has
// runs nothing. A face (Qt widgets, or nothing in console mode) watches a control
// through its view hook and sends user input back through the same setters.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_state.h"
#include "platform/file_system.h"

namespace mivex {

class Form;

// Positions and sizes in twips from the top-left corner of the client area.
struct Geometry {
  int left = 0, top = 0, width = 0, height = 0;
};

enum class ControlKind {
  kLabel,
  kPanel,  // 3-D panel: one line of text
  kCheckBox,
  kTextBox,
  kCommandButton,
  kComboBox,  // drop-down list, no typing
  kDriveList,
  kDirList,
  kLine,
  kImage,
  kMenuItem,
};

// What a view hook is told. kHistory: a text box's edit history starts afresh, as
// after the whole text was set or saved; there is nothing to undo.
enum class ControlChange {
  kValue,
  kCaption,
  kEnabled,
  kFocus,
  kItems,
  kSelection,
  kRepaint,
  kHistory
};

// The keys a window acts on itself, whichever of its controls has the focus.
enum class Key { kF1, kEscape, kEnter };

class Control {
 public:
  Control(Form& form, std::string name, ControlKind kind, Geometry geometry, int tabIndex,
          std::string caption = {});
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  const std::string& name() const { return name_; }
  ControlKind kind() const { return kind_; }
  const Geometry& geometry() const { return geometry_; }
  int tabIndex() const { return tabIndex_; }  // -1: takes no focus
  // Labels, panels, lines, images and menu items never take the focus.
  bool takesFocus() const;
  Form& form() const { return form_; }
  // The help topic F1 opens while the control has the focus; 0: the contents.
  int helpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }

  const std::string& caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  bool HasFocus() const;
  // Moves the focus here (ignored for a disabled control or one that takes none).
  void SetFocus();
  // Paints the control at once, as a long operation wants its status shown.
  void Repaint() { Notify(ControlChange::kRepaint); }

  // The face's hook: called after every change of the model.
  std::function<void(ControlChange)> onView;

 protected:
  void Notify(ControlChange change) {
    if (onView) onView(change);
  }

 private:
  Form& form_;
  std::string name_;
  ControlKind kind_;
  Geometry geometry_;
  int tabIndex_;
  std::string caption_;
  bool enabled_ = true;
  int helpContext_ = 0;
};

class Label : public Control {
 public:
  using Control::Control;
};

class CheckBox : public Control {
 public:
  using Control::Control;
  bool value() const { return value_; }
  void SetValue(bool value);
  void Click() {
    if (enabled()) SetValue(!value_);
  }
  std::function<void()> onChange;

 private:
  bool value_ = false;
};

class TextBox : public Control {
 public:
  TextBox(Form& form, std::string name, Geometry geometry, int tabIndex, bool multiLine = false,
          size_t maxLength = 0);
  const std::string& text() const { return text_; }
  // Sets the whole text; the selection collapses to the start, and the edit history
  // starts afresh: setting the text is not an edit that can be undone.
  void SetText(std::string text);
  // The text as it stands is where the edit history starts (after a save).
  void ForgetHistory() { Notify(ControlChange::kHistory); }
  bool multiLine() const { return multiLine_; }
  size_t maxLength() const { return maxLength_; }  // 0: no limit; applies to typing and pasting

  size_t selStart() const { return selStart_; }
  size_t selLength() const { return selLength_; }
  std::string selectedText() const { return text_.substr(selStart_, selLength_); }
  // Clamped to the text, as a text box does.
  void SetSelection(size_t start, size_t length);
  // Replaces the selection as typing or pasting does; refused (false) when the text
  // would grow beyond maxLength.
  bool ReplaceSelection(std::string_view replacement);

  std::function<void()> onChange;
  std::function<void()> onGotFocus;
  std::function<void()> onLostFocus;

 private:
  std::string text_;
  bool multiLine_;
  size_t maxLength_;
  size_t selStart_ = 0;
  size_t selLength_ = 0;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& form, std::string name, Geometry geometry, int tabIndex, std::string caption,
                bool isDefault = false, bool isCancel = false);
  bool isDefault() const { return isDefault_; }
  bool isCancel() const { return isCancel_; }
  // Runs the click handler when the button is enabled.
  void Click() {
    if (enabled() && onClick) onClick();
  }
  std::function<void()> onClick;

 private:
  bool isDefault_;
  bool isCancel_;
};

class ComboBox : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& items() const { return items_; }
  void Clear();
  void AddItem(std::string item);
  int listIndex() const { return listIndex_; }  // -1: nothing selected
  void SetListIndex(int index);
  std::string text() const { return listIndex_ >= 0 ? items_[listIndex_] : std::string(); }
  std::function<void()> onChange;    // the selected text changed
  std::function<void()> onKeyEnter;  // Enter pressed in the list

 private:
  std::vector<std::string> items_;
  int listIndex_ = -1;
};

class DriveList : public Control {
 public:
  DriveList(Form& form, std::string name, Geometry geometry, int tabIndex, FileSystem& fs);
  // The drives with their labels, read when first asked for since the last refresh:
  // only a window shows them, and reading a label may wake a disk.
  const std::vector<DriveInfo>& drives() const;
  void RefreshDrives();
  char drive() const { return drive_; }  // upper-case letter
  // Takes the first letter of a drive text ("d:", "D:\DATA", "d"); an unknown letter
  // is taken too, so that the handler can report it.
  void SetDrive(std::string_view drive);
  std::function<void()> onChange;

 private:
  FileSystem& fs_;
  mutable std::vector<DriveInfo> drives_;
  mutable bool drivesRead_ = false;
  char drive_ = 'C';
};

class DirList : public Control {
 public:
  DirList(Form& form, std::string name, Geometry geometry, int tabIndex, FileSystem& fs);

  // The current directory, as the file system reports it (drive letter in upper case,
  // the case found on disk, no final "\" except for a root).
  const std::string& path() const { return path_; }
  // Sets the path; a bare drive ("D:") goes to that drive's current directory (the last
  // path this list had on it, else its root). Fails with the file-system error and
  // leaves everything as it was when the directory does not exist or the drive is not
  // ready. Runs onChange when the path changes.
  [[nodiscard]] ErrorCode SetPath(std::string_view path);

  // The list as shown: the open path from its root down, then the subdirectories of
  // the current directory. entryPaths()[i] is the full path of entry i. The
  // subdirectories are listed when first asked for since the path was set or refreshed:
  // only a window shows them.
  const std::vector<std::string>& entryPaths() const;
  int openEntries() const { return openEntries_; }  // entries 0..openEntries-1 are the open path
  // Where the current directory lies on the host, for the user to see (the list's tip).
  const std::string& hostPath() const;
  int highlighted() const { return highlighted_; }
  void SetHighlighted(int index);
  // Enter or a double click: the highlighted entry becomes the path.
  [[nodiscard]] ErrorCode OpenHighlighted();
  // Lists the subdirectories again (after work created or removed some).
  void Refresh();

  std::function<void()> onChange;
  // Enter or a double click could not open the highlighted entry.
  std::function<void(ErrorCode)> onOpenError;

 private:
  void Reload();
  FileSystem& fs_;
  std::string path_;
  mutable std::string hostPath_;
  std::vector<std::pair<char, std::string>> currentPerDrive_;
  mutable std::vector<std::string> entryPaths_;
  mutable bool listed_ = true;  // entryPaths_ holds the subdirectories, hostPath_ is known
  int openEntries_ = 0;
  int highlighted_ = -1;
};

class MenuItem : public Control {
 public:
  MenuItem(Form& form, std::string name, std::string caption, std::string shortcut = {},
           bool separator = false);
  const std::string& shortcut() const { return shortcut_; }  // "Ctrl+P", "F3", or empty
  bool separator() const { return separator_; }
  std::vector<MenuItem*>& children() { return children_; }
  void Click() {
    if (enabled() && onClick) onClick();
  }
  std::function<void()> onClick;
  // A top-level menu about to drop down.
  std::function<void()> onOpen;

 private:
  std::string shortcut_;
  bool separator_;
  std::vector<MenuItem*> children_;
};

// How a window's frame and face look.
struct FormStyle {
  bool sizable = false;
  bool minimizeButton = false;
  bool maximizeButton = false;
  bool dialog = true;           // a dialog box rather than a main window
  bool greyBackground = false;  // RGB (192, 192, 192)
  bool centredPanels = false;   // 3-D panels centre their text
};

// A window as a model: its caption, client size, position, visibility, the focus
// and its controls in declaration order.
class Form {
 public:
  Form(std::string name, std::string caption, int clientWidthTwips, int clientHeightTwips,
       FormStyle style = {});
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  const FormStyle& style() const { return style_; }
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  int left() const { return left_; }
  int top() const { return top_; }
  // What the face's frame adds around the client area (borders, title bar, menu
  // bar), in twips, as far as the face knows it; with it, the window's outer size.
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }
  void SetFrameSize(int widthTwips, int heightTwips) {
    frameWidth_ = widthTwips;
    frameHeight_ = heightTwips;
  }
  int width() const { return clientWidth_ + frameWidth_; }
  int height() const { return clientHeight_ + frameHeight_; }
  // Position of the frame's top-left corner and client size in twips.
  void Move(int left, int top, int width, int height);
  void Move(int left, int top) { Move(left, top, clientWidth_, clientHeight_); }

  // The title bar's text; the face shows a change at once.
  void SetCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    if (onView) onView();
  }

  bool visible() const { return visible_; }
  // Shows the window; without a focused control yet, the first control in tab order
  // that can take the focus gets it.
  void Show();
  // The focus to the first control in tab order that can take it.
  void FocusFirst();
  void Hide();
  // Brings the window to the front with the keyboard focus.
  void Activate();

  Control* focused() const { return focused_; }
  const std::vector<Control*>& controls() const { return controls_; }
  Control* Find(std::string_view name) const;
  std::vector<MenuItem*>& menus() { return menus_; }

  // A key pressed in the window that its focused control did not take: F1 asks for
  // help (the focused control's topic), Escape clicks the enabled cancel button,
  // Enter acts on the focused control (a button, a list) or clicks the default
  // button; a multi-line text box keeps Enter for itself. Returns whether the key
  // was used.
  bool PressKey(Key key);
  // A menu item's shortcut key ("Ctrl+C"): its menu's enabling update runs first, so
  // the key works exactly when the item would be enabled in the opened menu.
  bool PressShortcut(std::string_view shortcut);
  // The close box or the system menu's Close: onCloseRequest decides; without one,
  // the enabled cancel button is clicked, else the window is hidden.
  void RequestClose();

  // The face's hook for window-level changes (shown, hidden, moved, activated).
  std::function<void()> onView;
  std::function<void()> onCloseRequest;
  // Help for the window: a help context number, 0 for the contents.
  std::function<void(int helpContext)> onHelp;

 private:
  friend class Control;
  void Register(Control* control) { controls_.push_back(control); }
  void FocusOn(Control* control);
  CommandButton* CancelButton() const;
  CommandButton* DefaultButton() const;
  std::string name_;
  std::string caption_;
  FormStyle style_;
  int clientWidth_;
  int clientHeight_;
  int left_ = 0;
  int top_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool visible_ = false;
  Control* focused_ = nullptr;
  std::vector<Control*> controls_;
  std::vector<MenuItem*> menus_;
};

}  // namespace mivex
