/*
 * Builds a Qt window for each of the program's four forms and keeps windows and models in step.
 * Model changes arrive through the onView callbacks and are written to the widgets by Apply and
 * ApplyForm; the user's actions arrive as Qt signals or through eventFilter and are passed to the
 * model. The counter applying_ is above zero while a model change is being written, so the signals
 * this causes are not sent back. alive_ cuts both directions once the view is unbound. FormBinder
 * owns the views and shares one window frame measurement among them.
 */
#include "faces/qt/form_binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "base/text.h"
#include "core/program.h"
#include "faces/qt/editor_text_sync.h"
#include "faces/qt/text_bridge.h"
#include "faces/qt/widgets.h"

namespace mivex::qt {

namespace {

// The height of a folder list, at most height, that shows whole rows only: a row cut in
// half looks like one more folder that cannot be reached.
int WholeRowsHeight(QListWidget* list, int height) {
  // A row's height can be measured only while the list has a row, so an item with an icon is added
  // to the new, empty list and deleted again. With height 100, rows of 18 and a frame of 1 on each
  // side, 5 rows fit and the result is 92.
  auto* probe = new QListWidgetItem(list->style()->standardIcon(QStyle::SP_DirClosedIcon),
                                    QStringLiteral("X"), list);
  const int row = list->sizeHintForRow(0);
  delete probe;
  if (row <= 0) return height;
  const int frame = 2 * list->frameWidth();
  const int rows = std::max(1, (height - frame) / row);
  return rows * row + frame;
}

// The offscreen platform used by tests has no stacking order to change.
void Raise(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
}

bool SameGeometry(const Geometry& a, const Geometry& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// The window-level keys of the control model; any modifier makes another key.
std::optional<Key> KeyOf(const QKeyEvent* event) {
  // The keypad flag is dropped first, because Qt sets it on the keypad's Enter, which must count
  // as plain Enter.
  Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return std::nullopt;
  switch (event->key()) {
    case Qt::Key_F1:
      return Key::kF1;
    case Qt::Key_Escape:
      return Key::kEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::kEnter;
    default:
      return std::nullopt;
  }
}

// Letter C with label DATA reads "c: [DATA]"; a drive without a label reads "c:".
QString DriveText(const DriveInfo& drive) {
  QString text = QString(QChar(text::ToLower(drive.letter))) + QStringLiteral(":");
  if (!drive.label.empty()) text += QStringLiteral(" [") + ToQString(drive.label) + "]";
  return text;
}

// The first entry is the root and is shown whole with its drive in lower case, "C:\" as "c:\".
// Later entries show the part after the last backslash, so "C:\DATA\OLD" reads "OLD".
QString DirEntryText(const std::string& path, int index) {
  if (index == 0) return ToQString(text::Lower(path.substr(0, 2)) + path.substr(2));
  size_t slash = path.find_last_of('\\');
  return ToQString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

FormBinder::FormBinder(Program& program) {
  // Until a shown window measures it, the window manager's frame is taken to be a
  // title bar of the style's height: a window placed before then lands nearer to
  // where its frame is counted than with no frame at all.
  decoration_ = QSize(0, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // Every view gets a pointer to the same decoration_, so this binder must outlive its views' use
  // of it. The callbacks are set after a view is built, so nothing measured during construction
  // calls them.
  for (Form* form : std::initializer_list<Form*>{&program.main, &program.editor, &program.find,
                                                 &program.about}) {
    views_.push_back(std::make_unique<FormView>(*form, &decoration_));
    // What the window manager's frame adds is much the same for every window: once
    // one window shows it, the hidden ones take it until they measure their own.
    FormView* view = views_.back().get();
    view->onActivated = [this, view] {
      // A window is taken out before it is added again, so the list holds it once and the latest
      // activated stands last.
      std::erase(activations_, view->window());
      activations_.push_back(view->window());
    };
    views_.back()->onDecorationMeasured = [this] {
      for (auto& view : views_) {
        if (view->window() != nullptr && !view->window()->isVisible()) view->ReportFrame();
      }
    };
  }
}

FormBinder::~FormBinder() = default;

// Must run while the forms and controls still exist, since each view clears the callbacks stored
// in them.
void FormBinder::Unbind() {
  for (auto& view : views_) view->Unbind();
}

FormView* FormBinder::ViewOf(const Form& form) const {
  for (const auto& view : views_) {
    if (&view->form() == &form) return view.get();
  }
  return nullptr;
}

QWidget* FormBinder::WindowOf(const Form& form) const {
  FormView* view = ViewOf(form);
  return view != nullptr ? view->window() : nullptr;
}

QWidget* FormBinder::WidgetOf(const Control& control) const {
  FormView* view = ViewOf(control.form());
  return view != nullptr ? view->WidgetOf(control) : nullptr;
}

// Goes back from the latest activation to the first window still visible, then falls back to any
// visible window. The result is null when none is shown, and callers must allow for that.
QWidget* FormBinder::LastActiveWindow() const {
  for (auto it = activations_.rbegin(); it != activations_.rend(); ++it) {
    if (*it != nullptr && (*it)->isVisible()) return *it;
  }
  for (const auto& view : views_) {
    if (view->window() != nullptr && view->window()->isVisible()) return view->window();
  }
  return nullptr;
}

void FormBinder::CloseAll() {
  for (auto& view : views_) view->CloseAll();
}

FormView::FormView(Form& form, QSize* decoration) : form_(form), decoration_(decoration) {
  CreateWindow();
  ++applying_;
  // The widgets start out empty, so the model's whole state is written once here. applying_ is
  // raised around it, because filling a check box or a list sends the same signals as a user's
  // action.
  for (Control* control : bound_) {
    for (ControlChange change :
         {ControlChange::kCaption, ControlChange::kItems, ControlChange::kValue,
          ControlChange::kSelection, ControlChange::kEnabled}) {
      Apply(*control, change);
    }
  }
  --applying_;
  form_.onView = [this] {
    if (alive_) ApplyForm();
  };
  // The form learns its frame size before its window is first sized and placed.
  ReportFrame();
  ApplyForm();
}

// Tells the form how much its window adds around the client area. A frame measured on this window
// wins over the shared one, which serves until then. The menu bar counts as part of the frame: a
// frame 30 pixels high and a menu bar of 22 are reported as 52, in twips.
void FormView::ReportFrame() {
  if (window_ == nullptr) return;
  QSize measured = window_->frameGeometry().size() - window_->geometry().size();
  // No frame at all is what a window shows before the window manager has framed it.
  if (window_->isVisible() && !measured.isNull()) {
    ownDecoration_ = measured;
    // A differing measurement becomes the shared one and is announced. The binder then calls
    // ReportFrame on hidden windows, which measure nothing themselves, so the announcement does
    // not go round in circles.
    if (ownDecoration_ != *decoration_) {
      *decoration_ = *ownDecoration_;
      if (onDecorationMeasured) onDecorationMeasured();
    }
  }
  QSize decoration = ownDecoration_.value_or(*decoration_);
  int menuBar = 0;
  if (auto* mainWindow = qobject_cast<QMainWindow*>(window_.data())) {
    menuBar = mainWindow->menuBar()->sizeHint().height();
  }
  form_.SetFrameSize(PixelsToTwips(decoration.width()),
                     PixelsToTwips(decoration.height() + menuBar));
}

FormView::~FormView() {
  // Deleting widgets can still send events and signals. The flag, the removed filters and the
  // blocked signals keep them from reaching a view that is half destroyed.
  alive_ = false;
  if (window_ != nullptr) {
    window_->removeEventFilter(this);
    for (QObject* child : window_->findChildren<QObject*>()) {
      child->blockSignals(true);
      child->removeEventFilter(this);
    }
    window_->blockSignals(true);
    delete window_.data();
  }
}

// The callbacks hold a pointer to this view, so they are cleared in the menu items and controls as
// well as in the form. The window itself stays until the destructor.
void FormView::Unbind() {
  for (Control* control : bound_) control->onView = nullptr;
  if (editorSync_ != nullptr) editorSync_->Detach();
  form_.onView = nullptr;
  alive_ = false;
}

void FormView::CloseAll() {
  // Set before hiding, so that a close event from now on is left to Qt and no longer turned into a
  // request to the form.
  closing_ = true;
  if (window_ != nullptr) window_->hide();
  if (modalLoop != nullptr) modalLoop->quit();
}

void FormView::CreateWindow() {
  const FormStyle& style = form_.style();
  QWidget* client = nullptr;
  QMainWindow* mainWindow = nullptr;
  // With menus, the controls sit on a central widget below the menu bar, so their coordinates
  // count from the client area. Without menus the window is its own client area.
  if (!form_.menus().empty()) {
    mainWindow = new QMainWindow(nullptr);
    window_ = mainWindow;
    client = new QWidget(mainWindow);
    client->setObjectName(QStringLiteral("client"));
    mainWindow->setCentralWidget(client);
  } else {
    window_ = new QWidget(nullptr);
    client = window_;
  }
  window_->setObjectName(QString::fromStdString(form_.name()));
  window_->setWindowTitle(ToQString(form_.caption()));
  window_->setWindowIcon(ProgramIcon());
  // Hiding or closing the last window must not end Qt's event loop; the end of the program is
  // decided elsewhere.
  window_->setAttribute(Qt::WA_QuitOnClose, false);

  Qt::WindowFlags flags = style.dialog ? Qt::Dialog : Qt::Window;
  // CustomizeWindowHint switches off the default set of title bar buttons, so a window gets just
  // the ones named here and below.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
  if (style.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
  // A window that cannot grow has nothing to maximize.
  if (style.maximizeButton && style.sizable) flags |= Qt::WindowMaximizeButtonHint;
  window_->setWindowFlags(flags);

  if (style.greyBackground) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::Button, QColor(192, 192, 192));
    // The style's grey for disabled text would vanish on this background.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
  }
  if (!style.sizable) {
    // The fixed layouts were drawn for a small dialog font.
    QFont font = window_->font();
    font.setPointSizeF(8.0);
    window_->setFont(font);
  }
  window_->installEventFilter(this);

  QVBoxLayout* fill = nullptr;
  for (Control* control : form_.controls()) {
    if (control->kind() == ControlKind::kMenuItem) continue;
    QWidget* widget = CreateWidget(*control, client);
    if (widget == nullptr) continue;
    auto* box = dynamic_cast<TextBox*>(control);
    if (box != nullptr && box->multiLine()) {
      // The editor's text box fills the client area at every size.
      if (fill == nullptr) {
        fill = new QVBoxLayout(client);
        fill->setContentsMargins(0, 0, 0, 0);
      }
      fill->addWidget(widget);
    } else if (control->kind() == ControlKind::kLine) {
      const Geometry& g = control->geometry();  // the two ends of the line
      int x1 = TwipsToPixels(std::min(g.left, g.width));
      int x2 = TwipsToPixels(std::max(g.left, g.width));
      int y1 = TwipsToPixels(std::min(g.top, g.height));
      int y2 = TwipsToPixels(std::max(g.top, g.height));
      // For a line, width and height hold the far end, not a size. The widget is 2 pixels thick
      // around the line: a level one at y 40 from x 10 to 200 becomes x 10, y 39, width 190,
      // height 2.
      if (y1 == y2) {
        widget->setGeometry(x1, y1 - 1, x2 - x1, 2);
      } else {
        widget->setGeometry(x1 - 1, y1, 2, y2 - y1);
      }
    } else {
      const Geometry& g = control->geometry();
      int height = TwipsToPixels(g.height);
      if (auto* list = dynamic_cast<DirListWidget*>(widget)) height = WholeRowsHeight(list, height);
      widget->setGeometry(TwipsToPixels(g.left), TwipsToPixels(g.top), TwipsToPixels(g.width),
                          height);
    }
    widget->setObjectName(QString::fromStdString(control->name()));
    widget->installEventFilter(this);
    // The two maps are looked up in opposite directions: by control when the model changes, by
    // widget when the focus moves. bound_ lists what Unbind has to clear, so a control given an
    // onView callback must be added to it too.
    widgets_.insert(control, widget);
    controls_.insert(widget, control);
    bound_.push_back(control);
    control->onView = [this, control](ControlChange change) {
      if (alive_) Apply(*control, change);
    };
  }
  if (mainWindow != nullptr) BindMenus();
  // Needs widgets_ filled, so it comes after the loop over the controls.
  SetTabOrder();
}

// Makes the widget for a control and connects its signals to the model. Texts, items and values
// are left for the constructor to fill in through Apply. Each handler that changes the model tests
// alive_ and applying_, and a new kind of control needs the same test. Null means the control has
// no widget of its own.
QWidget* FormView::CreateWidget(Control& control, QWidget* parent) {
  bool centred = form_.style().centredPanels;
  switch (control.kind()) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::kPanel: {
      auto* panel = new PanelLabel(parent);
      panel->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
      panel->setWordWrap(false);
      return panel;
    }
    case ControlKind::kCheckBox: {
      auto* check = new QCheckBox(parent);
      auto& model = static_cast<CheckBox&>(control);
      // The toggled signal also comes when Apply sets the box, which is why the applying_ test
      // matters here.
      QObject::connect(check, &QCheckBox::toggled, this, [this, &model](bool checked) {
        if (alive_ && applying_ == 0) model.SetValue(checked);
      });
      return check;
    }
    case ControlKind::kCommandButton: {
      auto* button = new QPushButton(parent);
      auto& model = static_cast<CommandButton&>(control);
      button->setAutoDefault(false);
      button->setDefault(model.isDefault());
      QObject::connect(button, &QPushButton::clicked, this, [this, &model] {
        if (alive_ && applying_ == 0) model.Click();
      });
      return button;
    }
    case ControlKind::kTextBox: {
      auto& model = static_cast<TextBox&>(control);
      if (model.multiLine()) {
        auto* edit = new ScriptTextEdit(parent);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(10.8);
        edit->setFont(font);
        // The selection stays visible while another window has the focus.
        QPalette palette = edit->palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
          palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        }
        edit->setPalette(palette);
        // The synchroniser has the edit widget as its QObject parent, so it is deleted together
        // with the window.
        editorSync_ = new EditorTextSync(model, edit);
        return edit;
      }
      auto* line = new QLineEdit(parent);
      // A maximum of 0 leaves the line at Qt's own limit.
      if (model.maxLength() > 0) line->setMaxLength(static_cast<int>(model.maxLength()));
      QObject::connect(line, &QLineEdit::textEdited, this, [this, &model](const QString& text) {
        if (!alive_ || applying_ != 0) return;
        // The text goes first, because SyncLineSelection does nothing while model and widget hold
        // different texts.
        model.SetText(ToBytes(text));
        SyncLineSelection(model);
      });
      auto syncSelection = [this, &model] {
        if (alive_ && applying_ == 0) SyncLineSelection(model);
      };
      QObject::connect(line, &QLineEdit::selectionChanged, this, syncSelection);
      QObject::connect(line, &QLineEdit::cursorPositionChanged, this, syncSelection);
      return line;
    }
    case ControlKind::kComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      auto& model = static_cast<ComboBox&>(control);
      // The activated signal comes from the user's choice and not from setCurrentIndex, and it
      // also comes when the entry already shown is picked again.
      QObject::connect(combo, &QComboBox::activated, this, [this, &model](int index) {
        if (alive_ && applying_ == 0) model.SetListIndex(index);
      });
      return combo;
    }
    case ControlKind::kDriveList: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      auto& model = static_cast<DriveList&>(control);
      QObject::connect(combo, &QComboBox::activated, this, [this, &model](int index) {
        if (!alive_ || applying_ != 0) return;
        // The model's drives may have changed since the combo box was filled, so the index is
        // checked against the list as it is now.
        if (index < 0 || index >= static_cast<int>(model.drives().size())) return;
        model.SetDrive(std::string(1, model.drives()[static_cast<size_t>(index)].letter));
        // A refused change leaves the model where it was: show it again.
        Apply(model, ControlChange::kValue);
      });
      return combo;
    }
    case ControlKind::kDirList: {
      auto* list = new DirListWidget(parent);
      auto& model = static_cast<DirList&>(control);
      // Qt reports row -1 when the list is emptied, and that must not reach the model as a
      // highlight.
      QObject::connect(list, &QListWidget::currentRowChanged, this, [this, &model](int row) {
        if (alive_ && applying_ == 0 && row >= 0) model.SetHighlighted(row);
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, this,
                       [this, &model, list](QListWidgetItem* item) {
                         if (!alive_ || applying_ != 0) return;
                         // The highlight is set first, because opening works by an Enter key press
                         // on the form, which carries no row.
                         model.SetHighlighted(list->row(item));
                         OpenDirectory(model);
                       });
      return list;
    }
    case ControlKind::kLine: {
      auto* line = new QFrame(parent);
      const Geometry& g = control.geometry();
      line->setFrameShape(g.top == g.height ? QFrame::HLine : QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      return line;
    }
    case ControlKind::kImage: {
      auto* image = new QLabel(parent);
      const Geometry& g = control.geometry();
      QSize size(TwipsToPixels(g.width), TwipsToPixels(g.height));
      image->setPixmap(ProgramIcon().pixmap(size));
      image->setAlignment(Qt::AlignCenter);
      return image;
    }
    case ControlKind::kMenuItem:
      return nullptr;
  }
  return nullptr;
}

// Gives each top menu and its items an action and an onView callback, as CreateWindow does for the
// other controls. A top menu is entered under its menuAction, so Apply can enable or rename it
// like an item.
void FormView::BindMenus() {
  auto* mainWindow = static_cast<QMainWindow*>(window_.data());
  for (MenuItem* top : form_.menus()) {
    QMenu* menu = mainWindow->menuBar()->addMenu(ToQString(top->caption()));
    menu->setObjectName(QString::fromStdString(top->name()));
    // Runs the model's onOpen just before the menu appears, so changes it makes to the items are
    // in place when they are drawn.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, top] {
      if (alive_ && top->onOpen) top->onOpen();
    });
    actions_.insert(top, menu->menuAction());
    bound_.push_back(top);
    top->onView = [this, top](ControlChange change) {
      if (alive_) Apply(*top, change);
    };
    for (MenuItem* item : top->children()) {
      QAction* action =
          item->separator() ? menu->addSeparator() : menu->addAction(ToQString(item->caption()));
      action->setObjectName(QString::fromStdString(item->name()));
      if (!item->shortcut().empty()) {
        // Outside the opened menu the key is the window's to handle (see eventFilter),
        // so that the item's enabled state is brought up to date first.
        QKeySequence key(QString::fromStdString(item->shortcut()));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        // The parsed key is kept for comparing with key events, and the model's own spelling for
        // the call to PressShortcut.
        shortcuts_.emplace_back(key, item->shortcut());
      }
      QObject::connect(action, &QAction::triggered, this, [this, item] {
        if (alive_) item->Click();
      });
      actions_.insert(item, action);
      bound_.push_back(item);
      item->onView = [this, item](ControlChange change) {
        if (alive_) Apply(*item, change);
      };
    }
  }
}

// Sets which widgets can take the focus, the order Tab moves through them and the target of each
// label's access key.
void FormView::SetTabOrder() {
  std::vector<Control*> order;
  for (Control* control : form_.controls()) {
    QWidget* widget = widgets_.value(control);
    if (widget == nullptr) continue;
    if (!control->takesFocus()) {
      widget->setFocusPolicy(Qt::NoFocus);
      continue;
    }
    widget->setFocusPolicy(Qt::StrongFocus);
    order.push_back(control);
  }
  // A stable sort keeps controls with equal tab indexes in the order the form lists them.
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->tabIndex() < b->tabIndex(); });
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(widgets_.value(order[i - 1]), widgets_.value(order[i]));
  }
  // A caption label's access key moves the focus to the control after it in tab order.
  for (Control* control : form_.controls()) {
    if (control->kind() != ControlKind::kLabel) continue;
    auto* label = qobject_cast<QLabel*>(widgets_.value(control));
    if (label == nullptr) continue;
    // Looks for the smallest tab index above the label's: for a label at 4 and fields at 2, 5 and
    // 9, the buddy is the field at 5. A label with nothing after it gets none.
    Control* next = nullptr;
    for (Control* candidate : order) {
      if (candidate->tabIndex() > control->tabIndex() &&
          (next == nullptr || candidate->tabIndex() < next->tabIndex())) {
        next = candidate;
      }
    }
    if (next != nullptr) label->setBuddy(widgets_.value(next));
  }
}

// The one way from a control's model to its widget. Menu items take enabled state and caption;
// other changes to them have no effect. For other controls the work is done with applying_ raised,
// so every path past that point must reach the matching decrement.
void FormView::Apply(Control& control, ControlChange change) {
  if (control.kind() == ControlKind::kMenuItem) {
    QAction* action = actions_.value(&control);
    if (action == nullptr) return;
    auto& item = static_cast<MenuItem&>(control);
    if (change == ControlChange::kEnabled) action->setEnabled(item.enabled());
    // A separator has no text: a caption would be drawn on its line.
    if (change == ControlChange::kCaption && !item.separator()) {
      action->setText(ToQString(item.caption()));
    }
    return;
  }
  QWidget* widget = widgets_.value(&control);
  if (widget == nullptr) return;
  if (auto* box = dynamic_cast<TextBox*>(&control); box != nullptr && box->multiLine()) {
    // The multi-line box hands text, selection and undo history to its synchroniser, which has its
    // own guard against echoes. Enabled state, focus and repaint go on to the common code below.
    switch (change) {
      case ControlChange::kValue:
        editorSync_->ApplyText();
        return;
      case ControlChange::kSelection:
        editorSync_->ApplySelection();
        return;
      case ControlChange::kHistory:
        editorSync_->ForgetHistory();
        return;
      default:
        break;
    }
  }
  ++applying_;
  switch (change) {
    case ControlChange::kEnabled:
      widget->setEnabled(control.enabled());
      break;
    case ControlChange::kFocus:
      // Done with applying_ raised, so the FocusIn event this causes does not set the model's
      // focus again.
      if (control.HasFocus() && !widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
      break;
    case ControlChange::kRepaint:
      // Paints at once instead of queuing an update, so a changed label can be seen while work
      // keeps the event loop from running.
      widget->repaint();
      break;
    case ControlChange::kCaption:
    case ControlChange::kValue:
      ApplyText(control);
      break;
    case ControlChange::kItems:
      ApplyItems(control);
      break;
    case ControlChange::kSelection:
      ApplySelection(control);
      break;
    case ControlChange::kHistory:
      break;
  }
  --applying_;
}

// Each value is compared with what the widget shows and set only when it differs, which avoids
// needless repaints and leaves the cursor in a text line where it is.
void FormView::ApplyText(Control& control) {
  QWidget* widget = widgets_.value(&control);
  QString caption = ToQString(control.caption());
  switch (control.kind()) {
    case ControlKind::kLabel:
    case ControlKind::kPanel:
      if (auto* label = qobject_cast<QLabel*>(widget); label->text() != caption) {
        // A panel of several lines wraps them; one of one line keeps it on one line.
        if (control.kind() == ControlKind::kPanel) label->setWordWrap(caption.contains('\n'));
        label->setText(caption);
      }
      break;
    case ControlKind::kCheckBox: {
      auto* check = static_cast<QCheckBox*>(widget);
      if (check->text() != caption) check->setText(caption);
      bool value = static_cast<CheckBox&>(control).value();
      if (check->isChecked() != value) check->setChecked(value);
      break;
    }
    case ControlKind::kCommandButton:
      if (auto* button = static_cast<QPushButton*>(widget); button->text() != caption) {
        button->setText(caption);
      }
      break;
    case ControlKind::kTextBox: {
      auto& box = static_cast<TextBox&>(control);
      if (box.multiLine()) {
        editorSync_->ApplyText();
        break;
      }
      auto* line = static_cast<QLineEdit*>(widget);
      QString wanted = ToQString(box.text());
      // QLineEdit's setText drops the selection and moves the cursor to the end, so the model's
      // selection is put back right after it.
      if (line->text() != wanted) {
        line->setText(wanted);
        ApplySelection(box);
      }
      break;
    }
    case ControlKind::kDriveList: {
      auto& drives = static_cast<DriveList&>(control);
      auto* combo = static_cast<QComboBox*>(widget);
      // Stays -1 when the model's drive is not in the list, and the combo box then shows no entry.
      int index = -1;
      for (size_t i = 0; i < drives.drives().size(); ++i) {
        if (drives.drives()[i].letter == drives.drive()) index = static_cast<int>(i);
      }
      if (combo->currentIndex() != index) combo->setCurrentIndex(index);
      break;
    }
    case ControlKind::kDirList:
      ApplyItems(control);
      break;
    default:
      break;
  }
}

// Brings a list's entries in line with the model, and then its current entry. The entries are
// rebuilt only when they differ, so an unchanged list does not lose its scroll position or
// flicker.
void FormView::ApplyItems(Control& control) {
  QWidget* widget = widgets_.value(&control);
  switch (control.kind()) {
    case ControlKind::kComboBox: {
      auto& model = static_cast<ComboBox&>(control);
      auto* combo = static_cast<QComboBox*>(widget);
      QStringList wanted;
      for (const std::string& item : model.items()) wanted << ToQString(item);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      if (shown != wanted) {
        combo->clear();
        combo->addItems(wanted);
      }
      // Comes after the rebuild, because clear and addItems change the current index themselves.
      if (combo->currentIndex() != model.listIndex()) combo->setCurrentIndex(model.listIndex());
      break;
    }
    case ControlKind::kDriveList: {
      auto& model = static_cast<DriveList&>(control);
      auto* combo = static_cast<QComboBox*>(widget);
      QStringList wanted;
      for (const DriveInfo& drive : model.drives()) wanted << DriveText(drive);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      if (shown != wanted) {
        combo->clear();
        combo->addItems(wanted);
      }
      ApplyText(control);
      break;
    }
    case ControlKind::kDirList: {
      auto& model = static_cast<DirList&>(control);
      auto* list = static_cast<QListWidget*>(widget);
      const auto& paths = model.entryPaths();
      // Both the full path and the open mark are compared, since two folders can show the same
      // short name and a folder can change between open and closed. The loop stops at the first
      // difference.
      bool same = list->count() == static_cast<int>(paths.size());
      for (int i = 0; same && i < list->count(); ++i) {
        same = list->item(i)->data(Qt::UserRole).toString() ==
                   ToQString(paths[static_cast<size_t>(i)]) &&
               list->item(i)->data(kDirOpenRole).toBool() == (i < model.openEntries());
      }
      if (!same) {
        list->clear();
        QIcon open = list->style()->standardIcon(QStyle::SP_DirOpenIcon);
        QIcon closed = list->style()->standardIcon(QStyle::SP_DirClosedIcon);
        for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
          bool onPath = i < model.openEntries();
          auto* item = new QListWidgetItem(onPath ? open : closed,
                                           DirEntryText(paths[static_cast<size_t>(i)], i));
          item->setData(Qt::UserRole, ToQString(paths[static_cast<size_t>(i)]));
          // Open entries are indented by their position, and the folders below them share one
          // level. With "C:\" and "C:\DATA" open, these get levels 0 and 1 and every later entry
          // gets 2.
          item->setData(kDirLevelRole, onPath ? i : model.openEntries());
          item->setData(kDirOpenRole, onPath);
          list->addItem(item);
        }
      }
      list->setToolTip(ToQString(model.hostPath()));
      // Clearing the list lost the current row, so the highlight is set again even when the
      // model's has not changed.
      ApplySelection(control);
      break;
    }
    default:
      break;
  }
}

void FormView::ApplySelection(Control& control) {
  QWidget* widget = widgets_.value(&control);
  switch (control.kind()) {
    case ControlKind::kComboBox: {
      auto& model = static_cast<ComboBox&>(control);
      auto* combo = static_cast<QComboBox*>(widget);
      if (combo->currentIndex() != model.listIndex()) combo->setCurrentIndex(model.listIndex());
      break;
    }
    case ControlKind::kDirList: {
      auto& model = static_cast<DirList&>(control);
      auto* list = static_cast<QListWidget*>(widget);
      if (list->currentRow() != model.highlighted()) list->setCurrentRow(model.highlighted());
      if (list->currentItem() != nullptr) list->scrollToItem(list->currentItem());
      break;
    }
    case ControlKind::kTextBox: {
      // The editor's box is the synchronisation's (see Apply).
      auto& box = static_cast<TextBox&>(control);
      auto* line = static_cast<QLineEdit*>(widget);
      // The model counts bytes and the line edit counts UTF-16 units, so positions agree only as
      // long as the text is plain ASCII. Both ends are converted and the length is taken from the
      // results.
      int start = Utf16Position(box.text(), box.selStart());
      int end = Utf16Position(box.text(), box.selStart() + box.selLength());
      int shownStart = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
      int shownLength = line->hasSelectedText() ? line->selectedText().size() : 0;
      // An equal selection is left alone. Setting it again would move the cursor to its right end,
      // which would disturb a selection the user is extending to the left.
      if (shownStart == start && shownLength == end - start) break;
      if (end > start) {
        line->setSelection(start, end - start);
      } else {
        line->setCursorPosition(start);
      }
      break;
    }
    default:
      break;
  }
}

// Carries the line's selection to the model. With nothing selected, the cursor position is passed
// with length 0. If the texts differ, an edit is still under way and the positions would point
// into the wrong text, so nothing is done.
void FormView::SyncLineSelection(TextBox& box) {
  auto* line = static_cast<QLineEdit*>(widgets_.value(&box));
  const std::string& text = box.text();
  if (ToQString(text) != line->text()) return;
  int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  int length = line->hasSelectedText() ? static_cast<int>(line->selectedText().size()) : 0;
  size_t from = BytePosition(text, start);
  size_t to = BytePosition(text, start + length);
  ++applying_;
  box.SetSelection(from, to - from);
  --applying_;
}

// A double click takes the same road as the Enter key, so the form's handling of Enter with the
// focus on this list decides what opens.
void FormView::OpenDirectory(DirList& list) {
  list.SetFocus();
  form_.PressKey(Key::kEnter);
}

// Compares the key together with its modifiers. Null means that no menu item has this shortcut.
const std::string* FormView::ShortcutOf(const QKeyEvent* event) const {
  QKeySequence pressed(event->keyCombination());
  for (const auto& [key, shortcut] : shortcuts_) {
    if (key == pressed) return &shortcut;
  }
  return nullptr;
}

// Watches the window and each control's widget. Returning true keeps the event from its receiver,
// and false lets Qt go on with it.
bool FormView::eventFilter(QObject* watched, QEvent* event) {
  if (!alive_) return false;
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched == window_ && onActivated) onActivated();
      [[fallthrough]];
    case QEvent::FocusIn:
      // The focus is always shown, not only after the keyboard moved it: Qt drops
      // this mark on every activation and mouse click.
      if (window_ != nullptr) window_->setAttribute(Qt::WA_KeyboardFocusChange);
      // With applying_ at zero the focus was not moved by Apply, so the model is told. The window
      // has no entry in controls_, so its own FocusIn changes nothing.
      if (event->type() == QEvent::FocusIn && applying_ == 0) {
        if (Control* control = controls_.value(static_cast<QWidget*>(watched))) {
          control->SetFocus();
        }
      }
      return false;
    case QEvent::ShortcutOverride:
      // The text box would take Ctrl+C and the like for itself: the menu gets them.
      if (ShortcutOf(static_cast<QKeyEvent*>(event)) != nullptr) {
        // Accepting this event makes Qt deliver the key as an ordinary KeyPress, which the next
        // case turns into the menu command.
        event->accept();
        return true;
      }
      return false;
    case QEvent::KeyPress: {
      if (applying_ != 0) return false;
      auto* keyEvent = static_cast<QKeyEvent*>(event);
      // A shortcut whose item stays disabled does nothing, also not in the text box.
      if (const std::string* shortcut = ShortcutOf(keyEvent)) {
        form_.PressShortcut(*shortcut);
        return true;
      }
      // F1, Escape and Enter are handled when they reach the window itself. Qt passes a key up
      // from the focused widget as long as nobody takes it, so a widget that uses the key comes
      // first.
      if (watched != window_) return false;
      std::optional<Key> key = KeyOf(keyEvent);
      return key.has_value() && form_.PressKey(*key);
    }
    case QEvent::Move:
    case QEvent::Resize:
      // The window manager's frame is known only some time after the window is shown.
      if (watched == window_ && window_->isVisible()) {
        ReportFrame();
        KeepOnScreen();
      }
      return false;
    case QEvent::Close:
      if (watched != window_ || closing_) return false;
      // The window does not close by itself. The form is asked, and if it agrees its model becomes
      // hidden and ApplyForm hides the window.
      event->ignore();
      form_.RequestClose();
      return true;
    default:
      return false;
  }
}

// Brings title, size, position and visibility in line with the form. It is called for any change
// the form reports, so each part first checks whether there is something to do.
void FormView::ApplyForm() {
  if (window_ == nullptr) return;
  if (QString title = ToQString(form_.caption()); window_->windowTitle() != title) {
    window_->setWindowTitle(title);
  }
  Geometry wanted{form_.left(), form_.top(), form_.clientWidth(), form_.clientHeight()};
  // Compared with what was last applied, not with where the window is now, so a change of title
  // does not undo a move or resize made by the user.
  bool moved = !haveApplied_ || !SameGeometry(wanted, lastApplied_);
  if (moved) {
    haveApplied_ = true;
    lastApplied_ = wanted;
    QSize size(TwipsToPixels(wanted.width), TwipsToPixels(wanted.height));
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window_.data())) {
      // The form's client height leaves out the menu bar, which takes its space inside a
      // QMainWindow.
      size.rheight() += mainWindow->menuBar()->sizeHint().height();
    }
    if (form_.style().sizable) {
      // A window asked to cover the screen keeps its frame on the screen.
      if (QScreen* screen = window_->screen()) {
        QSize frame = window_->frameGeometry().size() - window_->geometry().size();
        size = size.boundedTo(screen->availableGeometry().size() - frame);
      }
      window_->resize(size);
    } else {
      window_->setFixedSize(size);
    }
    window_->move(TwipsToPixels(wanted.left), TwipsToPixels(wanted.top));
  }
  bool shown = window_->isVisible();
  if (form_.visible() && !shown) {
    window_->show();
    // The frame may be measurable only now that the window is shown, so it is reported before the
    // size is checked against the screen. The focus comes last, after activation.
    ReportFrame();
    KeepOnScreen();
    Raise(window_);
    window_->activateWindow();
    ApplyModelFocus();
  } else if (!form_.visible() && shown) {
    window_->hide();
    // Ends the nested event loop of a modal form, so that the code waiting in it can continue.
    if (modalLoop != nullptr) modalLoop->quit();
  } else if (form_.visible() && !moved) {
    // Activate: to the front with the keyboard focus.
    if (window_->isMinimized()) window_->showNormal();
    Raise(window_);
    window_->activateWindow();
    ApplyModelFocus();
  }
  lastVisible_ = form_.visible();
}

// Shrinks a sizable window to the free screen area less its frame; its position is not changed.
// With 1024 by 740 free and a frame of 2 by 30, the limit is 1022 by 710. The resize causes
// another Resize event, which finds the size fitting and stops there.
void FormView::KeepOnScreen() {
  QScreen* screen = window_->screen();
  if (!form_.style().sizable || screen == nullptr) return;
  QRect available = screen->availableGeometry();
  QSize frame = window_->frameGeometry().size() - window_->geometry().size();
  QSize fitted = window_->size().boundedTo(available.size() - frame);
  if (fitted != window_->size()) window_->resize(fitted);
}

void FormView::ApplyModelFocus() {
  Control* focused = form_.focused();
  if (focused == nullptr) return;
  QWidget* widget = widgets_.value(focused);
  // A disabled widget cannot take the keyboard focus in Qt, so the focus is left where it is.
  if (widget == nullptr || !widget->isEnabled()) return;
  ++applying_;
  widget->setFocus(Qt::OtherFocusReason);
  --applying_;
}

}  // namespace mivex::qt
