/*
 * Implements the window model's behaviour: setters that change a control and announce it, and a
 * form that holds the focus and routes keys. A control adds itself to its form when built; the
 * form keeps plain pointers and never removes one, so the two must live together. Value setters
 * such as SetText store the new state first, then call the view hook, then the change handler, so
 * both see the finished state. Given the value already held, they return early, which ends the
 * loop when a view sends its own input back. Drive and directory lists put off reading the file
 * system until their entries are asked for.
 */
#include "core/models/controls.h"

#include <algorithm>

#include "base/text.h"

namespace mivex {

Control::Control(Form& form, std::string name, ControlKind kind, Geometry geometry, int tabIndex,
                 std::string caption)
    : form_(form),
      name_(std::move(name)),
      kind_(kind),
      geometry_(geometry),
      tabIndex_(tabIndex),
      caption_(std::move(caption)) {
  // The derived object is not built yet at this point, so registering may only store the pointer.
  // The order of construction becomes the order in which Find and the button searches look.
  form_.Register(this);
}

void Control::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Notify(ControlChange::kCaption);
}

// Disabling the focused control leaves the focus on it, so PressKey has to respect the enabled
// state itself.
void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Notify(ControlChange::kEnabled);
}

// Says nothing about the enabled state; SetFocus and FocusFirst test that separately.
bool Control::takesFocus() const {
  switch (kind_) {
    case ControlKind::kLabel:
    case ControlKind::kPanel:
    case ControlKind::kLine:
    case ControlKind::kImage:
    case ControlKind::kMenuItem:
      return false;
    default:
      return tabIndex_ >= 0;
  }
}

bool Control::HasFocus() const {
  return form_.focused() == this;
}

void Control::SetFocus() {
  if (!enabled_ || !takesFocus()) return;
  form_.FocusOn(this);
}

void CheckBox::SetValue(bool value) {
  if (value == value_) return;
  value_ = value;
  Notify(ControlChange::kValue);
  if (onChange) onChange();
}

TextBox::TextBox(Form& form, std::string name, Geometry geometry, int tabIndex, bool multiLine,
                 size_t maxLength)
    : Control(form, std::move(name), ControlKind::kTextBox, geometry, tabIndex),
      multiLine_(multiLine),
      maxLength_(maxLength) {}

// maxLength is not applied here, so the text may be longer than the limit. The selection is reset
// before anyone is notified, because old offsets could lie beyond the new text and make
// selectedText throw.
void TextBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  selStart_ = 0;
  selLength_ = 0;
  Notify(ControlChange::kValue);
  Notify(ControlChange::kHistory);
  if (onChange) onChange();
}

void TextBox::SetSelection(size_t start, size_t length) {
  // The start is clamped first, so that the subtraction for the length cannot wrap below zero. In
  // a text of 5 characters, start 3 and length 10 become 3 and 2.
  start = std::min(start, text_.size());
  length = std::min(length, text_.size() - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  Notify(ControlChange::kSelection);
}

bool TextBox::ReplaceSelection(std::string_view replacement) {
  size_t newSize = text_.size() - selLength_ + replacement.size();
  // A text already over the limit may still shrink. With maxLength 10, a text of 12 and 4
  // characters selected, inserting 3 gives 11 and is accepted, while inserting 5 gives 13 and is
  // refused.
  if (maxLength_ != 0 && newSize > maxLength_ && replacement.size() > selLength_) return false;
  if (selLength_ == 0 && replacement.empty()) return true;
  text_.replace(selStart_, selLength_, replacement);
  // The caret ends up behind the inserted text with nothing selected. No kHistory is sent, since
  // this counts as an edit.
  selStart_ += replacement.size();
  selLength_ = 0;
  Notify(ControlChange::kValue);
  if (onChange) onChange();
  return true;
}

CommandButton::CommandButton(Form& form, std::string name, Geometry geometry, int tabIndex,
                             std::string caption, bool isDefault, bool isCancel)
    : Control(form, std::move(name), ControlKind::kCommandButton, geometry, tabIndex,
              std::move(caption)),
      isDefault_(isDefault),
      isCancel_(isCancel) {}

void ComboBox::Clear() {
  // Must be read before the items go, because text() indexes them. The handler runs only if the
  // selected text was not empty.
  bool hadText = !text().empty();
  items_.clear();
  listIndex_ = -1;
  Notify(ControlChange::kItems);
  if (hadText && onChange) onChange();
}

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Notify(ControlChange::kItems);
}

void ComboBox::SetListIndex(int index) {
  // Any index outside the list means no selection: with 3 items, 3 becomes -1. The cast keeps the
  // comparison signed.
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == listIndex_) return;
  listIndex_ = index;
  Notify(ControlChange::kSelection);
  if (onChange) onChange();
}

DriveList::DriveList(Form& form, std::string name, Geometry geometry, int tabIndex, FileSystem& fs)
    : Control(form, std::move(name), ControlKind::kDriveList, geometry, tabIndex), fs_(fs) {
  RefreshDrives();
}

const std::vector<DriveInfo>& DriveList::drives() const {
  if (!drivesRead_) {
    drives_ = fs_.Drives();
    drivesRead_ = true;
  }
  return drives_;
}

void DriveList::RefreshDrives() {
  // The cache is marked stale before the notification, so a view that calls drives() from its hook
  // gets a fresh reading.
  drivesRead_ = false;
  drives_.clear();
  Notify(ControlChange::kItems);
}

void DriveList::SetDrive(std::string_view drive) {
  if (drive.empty()) return;
  char letter = text::ToUpper(drive[0]);
  if (letter == drive_) return;
  drive_ = letter;
  Notify(ControlChange::kValue);
  if (onChange) onChange();
}

DirList::DirList(Form& form, std::string name, Geometry geometry, int tabIndex, FileSystem& fs)
    : Control(form, std::move(name), ControlKind::kDirList, geometry, tabIndex), fs_(fs) {}

namespace {

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

// Turns the argument into a full path, has the file system resolve it, and changes members only
// after that succeeded. With "D:\DATA" open, "\TMP" becomes "D:\TMP", a plain name is appended to
// the open path, and "E:" starts from the path remembered for E.
ErrorCode DirList::SetPath(std::string_view path) {
  if (path.empty()) return ERR_PATH_NOT_FOUND;
  std::string wanted;
  if (HasDrive(path) && path.size() == 2) {
    char letter = text::ToUpper(path[0]);
    wanted = std::string(1, letter) + ":\\";
    for (const auto& [drive, current] : currentPerDrive_) {
      if (drive == letter) wanted = current;
    }
  } else if (HasDrive(path) || path[0] == '/') {
    wanted = std::string(path);
  } else if (path[0] == '\\') {
    wanted = path_.substr(0, 2) + std::string(path);
  } else {
    wanted = text::WithBackslash(path_) + std::string(path);
  }
  std::string canonical;
  ErrorCode error = fs_.ResolveDirectory(wanted, &canonical);
  if (error != ERR_NONE && HasDrive(path) && path.size() == 2) {
    // The remembered directory may have gone: fall back to the drive's root.
    error = fs_.ResolveDirectory(std::string(1, text::ToUpper(path[0])) + ":\\", &canonical);
  }
  if (error != ERR_NONE) return error;
  // Compares the resolved form, so another spelling of the open directory runs no handler.
  if (canonical == path_) return ERR_NONE;
  path_ = canonical;
  if (HasDrive(path_)) {
    char letter = path_[0];
    auto it = std::find_if(currentPerDrive_.begin(), currentPerDrive_.end(),
                           [letter](const auto& entry) { return entry.first == letter; });
    if (it == currentPerDrive_.end()) {
      currentPerDrive_.emplace_back(letter, path_);
    } else {
      it->second = path_;
    }
  }
  // The entries are rebuilt before the handler runs, so it finds the list matching the new path.
  Reload();
  Notify(ControlChange::kValue);
  if (onChange) onChange();
  return ERR_NONE;
}

// Builds only the open path and leaves the subdirectories to entryPaths(). "D:\DATA\SUB" gives
// "D:\", "D:\DATA" and "D:\DATA\SUB", so openEntries_ is 3 and the highlight is entry 2, the
// current directory.
void DirList::Reload() {
  hostPath_.clear();
  entryPaths_.clear();
  // The open path from its root down.
  size_t rootLength = (HasDrive(path_) ? 3 : 1);
  entryPaths_.push_back(path_.substr(0, std::min(rootLength, path_.size())));
  for (size_t i = rootLength; i <= path_.size(); ++i) {
    if (i == path_.size() || path_[i] == '\\') {
      // For a bare root such as "D:\" the loop starts at the end of the path; this test keeps the
      // root from being entered twice.
      if (i > rootLength) entryPaths_.push_back(path_.substr(0, i));
    }
  }
  openEntries_ = static_cast<int>(entryPaths_.size());
  listed_ = false;
  highlighted_ = openEntries_ - 1;
  Notify(ControlChange::kItems);
}

// Appends the subdirectories behind the open path, so existing indexes stay valid, but references
// to single entries may not.
const std::vector<std::string>& DirList::entryPaths() const {
  if (!listed_ && !path_.empty()) {
    hostPath_ = fs_.HostPathOf(path_);
    std::vector<std::string> names;
    if (fs_.List(path_, "*", ListKind::kDirectories, &names) == ERR_NONE) {
      for (const auto& name : names) entryPaths_.push_back(text::WithBackslash(path_) + name);
    }
  }
  // Set even when listing failed: the list then shows just the open path, and no new attempt is
  // made until the next Reload.
  listed_ = true;
  return entryPaths_;
}

const std::string& DirList::hostPath() const {
  (void)entryPaths();
  return hostPath_;
}

void DirList::SetHighlighted(int index) {
  // The range check asks for entryPaths(), so it can trigger the directory listing.
  if (index < 0 || index >= static_cast<int>(entryPaths().size()) || index == highlighted_) {
    return;
  }
  highlighted_ = index;
  Notify(ControlChange::kSelection);
}

ErrorCode DirList::OpenHighlighted() {
  if (highlighted_ < 0 || highlighted_ >= static_cast<int>(entryPaths().size())) return ERR_NONE;
  // Passes a copy, since a successful SetPath clears the vector that holds the entry.
  return SetPath(std::string(entryPaths()[highlighted_]));
}

// The highlight returns to the current directory, even if it was on a subdirectory.
void DirList::Refresh() {
  if (!path_.empty()) Reload();
}

// The item joins the form's controls, but not a menu: PressShortcut finds it only once it is in
// the children of an entry in menus().
MenuItem::MenuItem(Form& form, std::string name, std::string caption, std::string shortcut,
                   bool separator)
    : Control(form, std::move(name), ControlKind::kMenuItem, Geometry{}, -1, std::move(caption)),
      shortcut_(std::move(shortcut)),
      separator_(separator) {}

Form::Form(std::string name, std::string caption, int clientWidthTwips, int clientHeightTwips,
           FormStyle style)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      style_(style),
      clientWidth_(clientWidthTwips),
      clientHeight_(clientHeightTwips) {}

void Form::Move(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  clientWidth_ = width;
  clientHeight_ = height;
  if (onView) onView();
}

// On equal tab indexes the control registered first wins. If none qualifies, the focus stays as it
// was.
void Form::FocusFirst() {
  Control* first = nullptr;
  for (Control* control : controls_) {
    if (control->takesFocus() && control->enabled() &&
        (first == nullptr || control->tabIndex() < first->tabIndex())) {
      first = control;
    }
  }
  if (first != nullptr) FocusOn(first);
}

void Form::Show() {
  if (visible_) return;
  // The focus is settled before the view is told, so the window appears with its focused control
  // known.
  if (focused_ == nullptr) FocusFirst();
  visible_ = true;
  if (onView) onView();
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  if (onView) onView();
}

// Unlike Show, this notifies even when the window is already visible, and it picks no first
// control.
void Form::Activate() {
  visible_ = true;
  if (onView) onView();
}

Control* Form::Find(std::string_view name) const {
  for (Control* control : controls_) {
    if (control->name() == name) return control;
  }
  return nullptr;
}

CommandButton* Form::CancelButton() const {
  for (Control* control : controls_) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button != nullptr && button->isCancel()) return button;
  }
  return nullptr;
}

CommandButton* Form::DefaultButton() const {
  for (Control* control : controls_) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button != nullptr && button->isDefault()) return button;
  }
  return nullptr;
}

bool Form::PressKey(Key key) {
  Control* focused = focused_;
  if (key == Key::kEnter) {
    if (auto* box = dynamic_cast<TextBox*>(focused); box != nullptr && box->multiLine()) {
      return false;
    }
  }
  switch (key) {
    case Key::kF1:
      if (!onHelp) return false;
      onHelp(focused != nullptr ? focused->helpContext() : 0);
      return true;
    case Key::kEscape:
      if (CommandButton* button = CancelButton(); button != nullptr && button->enabled()) {
        button->Click();
        return true;
      }
      return false;
    case Key::kEnter:
      // A focused button uses up Enter even when disabled, so the default button is not clicked in
      // its place.
      if (auto* button = dynamic_cast<CommandButton*>(focused)) {
        button->Click();
        return true;
      }
      // A combo box without an Enter handler falls through to the default button.
      if (auto* combo = dynamic_cast<ComboBox*>(focused); combo != nullptr && combo->onKeyEnter) {
        if (combo->enabled()) combo->onKeyEnter();
        return true;
      }
      if (auto* list = dynamic_cast<DirList*>(focused)) {
        if (!list->enabled()) return true;
        ErrorCode error = list->OpenHighlighted();
        if (error != ERR_NONE && list->onOpenError) list->onOpenError(error);
        return true;
      }
      if (CommandButton* button = DefaultButton()) {
        button->Click();
        return true;
      }
      return false;
  }
  return false;
}

// The first item with this shortcut decides. The menu's onOpen must run before the item's enabled
// state is read, because it may change that state; a disabled menu ends the search without running
// it.
bool Form::PressShortcut(std::string_view shortcut) {
  for (MenuItem* menu : menus_) {
    for (MenuItem* item : menu->children()) {
      if (item->separator() || item->shortcut() != shortcut) continue;
      if (!menu->enabled()) return false;
      if (menu->onOpen) menu->onOpen();
      if (!item->enabled()) return false;
      item->Click();
      return true;
    }
  }
  return false;
}

void Form::RequestClose() {
  if (onCloseRequest) {
    onCloseRequest();
    return;
  }
  CommandButton* cancel = CancelButton();
  if (cancel != nullptr && cancel->enabled()) {
    cancel->Click();
  } else {
    Hide();
  }
}

// Does not check whether the control is enabled or takes focus; callers do. focused_ changes
// before any hook runs, so HasFocus already gives the new answer while the old control is told of
// its loss, and the new one is told afterwards.
void Form::FocusOn(Control* control) {
  if (focused_ == control) return;
  Control* old = focused_;
  focused_ = control;
  if (old != nullptr) {
    if (old->onView) old->onView(ControlChange::kFocus);
    if (auto* box = dynamic_cast<TextBox*>(old); box != nullptr && box->onLostFocus) {
      box->onLostFocus();
    }
  }
  if (control != nullptr) {
    if (control->onView) control->onView(ControlChange::kFocus);
    if (auto* box = dynamic_cast<TextBox*>(control); box != nullptr && box->onGotFocus) {
      box->onGotFocus();
    }
  }
}

}  // namespace mivex
