#include "faces/qt/qt_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/text.h"
#include "core/models/controls.h"
#include "faces/qt/desktop_notification.h"
#include "faces/qt/form_binder.h"
#include "faces/qt/help_viewer.h"
#include "faces/qt/text_bridge.h"
#include "faces/qt/widgets.h"
#include "platform/file_system.h"

namespace mivex::qt {

QtUi::QtUi(QtFaceOptions options) : options_(std::move(options)) {}

QtUi::~QtUi() {
  delete helpViewer_.data();
}

namespace {

QMessageBox::StandardButton StandardButtonOf(int id) {
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(int style) {
  switch (style & 0x70) {
    case MB_ICONSTOP:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Calls onF1 for the F1 key sent to the watched widget or passed on to it by a child.
class F1Filter : public QObject {
 public:
  explicit F1Filter(std::function<void()> onF1) : onF1_(std::move(onF1)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      onF1_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onF1_;
};

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(std::string_view text, int style,
                                            std::string_view caption,
                                            std::vector<std::pair<QAbstractButton*, int>>* buttons,
                                            QWidget* owner) {
  MessageBoxButtons layout = ButtonsOf(style);
  auto box = std::make_unique<QMessageBox>(IconOf(style), ToQString(caption), ToQString(text),
                                           QMessageBox::NoButton, owner);
  // The frame's buttons and icon take about this much of the title bar beside the caption.
  constexpr int kTitleBarExtra = 140;
  int captionWidth = box->fontMetrics().horizontalAdvance(ToQString(caption)) + kTitleBarExtra;
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box->setTextFormat(Qt::PlainText);
  box->setWindowIcon(ProgramIcon());
  buttons->clear();
  for (int i = 0; i < layout.count; ++i) {
    buttons->emplace_back(box->addButton(StandardButtonOf(layout.ids[i])), layout.ids[i]);
  }
  box->setDefaultButton(static_cast<QPushButton*>(buttons->at(layout.defaultIndex).first));
  return box;
}

int QtUi::MessageBox(std::string_view text, int style, std::string_view caption) {
  if (options_.answerMessageBox) return options_.answerMessageBox(text, style, caption);
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  // Over the window that asks, or the one active last while the window system has
  // not yet given the activation back, so that a run of questions stays in one place.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  if (owner == nullptr && binder_ != nullptr) owner = binder_->LastActiveWindow();
  std::unique_ptr<QMessageBox> box = MakeMessageBox(text, style, caption, &buttons, owner);
  // F1 reaches the box when the focused button leaves it alone.
  F1Filter f1([this, message = std::string(text), style] {
    if (onMessageHelp) onMessageHelp(message, style);
  });
  box->installEventFilter(&f1);
  // The question wants an answer, not the hourglass of the work that asks it.
  if (busy_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  QPointer<QMessageBox> outer = openBox_;
  int outerStyle = openBoxStyle_;
  openBox_ = box.get();
  openBoxStyle_ = style;
  forcedAnswer_ = 0;
  box->exec();
  openBox_ = outer;
  openBoxStyle_ = outerStyle;
  if (openBox_ == nullptr && afterBoxes_) QTimer::singleShot(0, std::exchange(afterBoxes_, {}));
  if (busy_) QApplication::restoreOverrideCursor();
  if (int forced = std::exchange(forcedAnswer_, 0); forced != 0) return forced;
  for (const auto& [button, id] : buttons) {
    if (box->clickedButton() == button) return id;
  }
  // Closed without a button: Cancel where there is one, else the default.
  for (const auto& [button, id] : buttons) {
    if (id == IDCANCEL) return IDCANCEL;
  }
  MessageBoxButtons layout = ButtonsOf(style);
  return layout.ids[layout.defaultIndex];
}

void QtUi::AnswerOpenBoxSafely() {
  if (openBox_ == nullptr) return;
  forcedAnswer_ = SafestAnswer(openBoxStyle_);
  openBox_->done(0);
}

void QtUi::DoEvents() {
  // Called after every file: letting input through a few times a millisecond costs
  // more than the copying of small files, so pending input waits a few ms at most.
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < options_.doEventsIntervalMs) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceEvents_.start();
}

void QtUi::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtUi::ShowModal(Form& form) {
  FormView* view = binder_ != nullptr ? binder_->ViewOf(form) : nullptr;
  if (view == nullptr || view->window() == nullptr || ended_) {
    form.Show();
    form.Hide();
    return;
  }
  QWidget* window = view->window();
  QPointer<QWidget> previous = QApplication::activeWindow();
  if (window->isVisible()) window->hide();
  window->setWindowModality(Qt::ApplicationModal);
  if (form.visible()) {
    view->ApplyForm();
  } else {
    form.Show();
  }
  if (form.visible() && !ended_) {
    KeepHelpUsable();
    QEventLoop loop;
    view->modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    view->modalLoop = nullptr;
  }
  if (window->isVisible()) window->hide();
  window->setWindowModality(Qt::NonModal);
  KeepHelpUsable();
  if (previous != nullptr && previous != window && previous->isVisible()) {
    previous->activateWindow();
  }
}

std::string QtUi::ReadHelpFile(const std::string& path) {
  std::string content;
  if (fs_ != nullptr) {
    std::unique_ptr<TextFile> file;
    if (fs_->OpenTextFile(path, TextMode::kRead, &file) != ERR_NONE || file == nullptr) return {};
    std::string chunk;
    while (file->Read(1 << 16, &chunk) == ERR_NONE && !chunk.empty()) {
      content += chunk;
      chunk.clear();
    }
    (void)file->Close();
    return content;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void QtUi::ShowHelp(const std::string& helpFilePath, const QString& anchor) {
  if (helpViewer_ == nullptr) helpViewer_ = new HelpViewer();
  // The guide's pictures lie beside the help file, on a drive or on the host.
  const size_t separator = helpFilePath.find_last_of("\\/");
  const std::string directory =
      separator == std::string::npos ? std::string() : helpFilePath.substr(0, separator + 1);
  auto loadPicture = [this, directory](const QString& name) {
    std::string bytes = ReadHelpFile(directory + name.toStdString());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  };
  // The window that asks, as a message box's owner is found.
  QWidget* asking = QApplication::activeModalWidget();
  if (asking == nullptr) asking = QApplication::activeWindow();
  if (asking == nullptr && binder_ != nullptr) asking = binder_->LastActiveWindow();
  if (asking == helpViewer_) asking = nullptr;
  // A missing file shows an empty viewer: the program says nothing about it.
  helpViewer_->ShowDocument(QString::fromUtf8(ReadHelpFile(helpFilePath)), loadPicture, anchor);
  if (!helpViewer_->isVisible()) helpViewer_->PlaceOver(asking);
  helpViewer_->show();
  KeepHelpUsable();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) helpViewer_->raise();
  helpViewer_->activateWindow();
}

void QtUi::ShowHelpContents(const std::string& helpFilePath) {
  ShowHelp(helpFilePath, QString());
}

// The help file marks the place of each help context number with an anchor
// named "context-" and the number.
void QtUi::ShowHelpTopic(const std::string& helpFilePath, int helpContext) {
  ShowHelp(helpFilePath, QStringLiteral("context-%1").arg(helpContext));
}

void QtUi::ShowHelpSection(const std::string& helpFilePath, const std::string& section) {
  ShowHelp(helpFilePath, QString::fromStdString(section));
}

void QtUi::KeepHelpUsable() {
  if (helpViewer_ == nullptr || !helpViewer_->isVisible()) return;
  QWindow* viewer = helpViewer_->windowHandle();
  QWindow* modal = QGuiApplication::modalWindow();
  if (viewer != nullptr && viewer->transientParent() != modal) viewer->setTransientParent(modal);
}

void QtUi::QuitHelp() {
  if (helpViewer_ != nullptr) helpViewer_->hide();
}

int QtUi::ScreenWidthTwips() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return PixelsToTwips(screen != nullptr ? screen->geometry().width() : 1024);
}

int QtUi::ScreenHeightTwips() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return PixelsToTwips(screen != nullptr ? screen->geometry().height() : 768);
}

bool QtUi::ClipboardHasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasText();
}

// The program keeps CR LF line ends; the desktop's clipboard holds LF ones.
std::string QtUi::ClipboardText() {
  return text::ToCrLf(ToBytes(QGuiApplication::clipboard()->text()));
}

void QtUi::SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(ToQString(text::FromCrLf(text)));
}

std::string QtUi::PrintText(std::string_view text) {
  QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
  if (printerInfo.isNull()) return "No printer is available: nothing was printed.";
  QPrinter printer(printerInfo, QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("mivex scripts"));
  QPainter painter;
  if (!painter.begin(&printer)) return "The printer could not be started: nothing was printed.";
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  painter.setFont(font);
  QRect page = painter.viewport();
  int lineHeight = painter.fontMetrics().lineSpacing();
  int y = 0;
  // Each line as the text holds it: no wrapping; a long line is cut at the margin.
  QStringList lines = ToQString(text::FromCrLf(text)).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (const QString& line : lines) {
    if (y + lineHeight > page.height()) {
      if (!printer.newPage()) {
        painter.end();
        return "The printer failed: the text was not printed completely.";
      }
      y = 0;
    }
    painter.drawText(QRect(0, y, page.width(), lineHeight), Qt::TextExpandTabs | Qt::AlignLeft,
                     line);
    y += lineHeight;
  }
  if (!painter.end()) return "The printer failed: the text was not printed completely.";
  return {};
}

void QtUi::NotifyDesktop(std::string_view title, std::string_view text) {
  // A user who looks at the main window sees the summary there.
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active->objectName() == QLatin1String("frmMivex")) return;
  SendDesktopNotification(ToQString(title), ToQString(text));
}

void QtUi::EndProgram(int exitStatus) {
  ended_ = true;
  endStatus_ = exitStatus;
  if (helpViewer_ != nullptr) helpViewer_->close();
  if (binder_ != nullptr) binder_->CloseAll();
  if (busy_) SetBusyPointer(false);
  if (!options_.endProgramExits) return;
  std::fflush(nullptr);
  std::exit(exitStatus);
}

}  // namespace mivex::qt
