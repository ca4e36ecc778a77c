#include "faces/qt/qt_face.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <cerrno>

#include "core/models/help.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"
#include "faces/qt/desktop_notification.h"
#include "faces/qt/form_binder.h"
#include "faces/qt/qt_ui.h"
#include "faces/qt/widgets.h"

namespace mivex {

namespace {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("mivex"));
  // The window class the desktop pairs with the launcher of this id.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(qt::kDesktopId));
  // The windows are laid out by fixed positions: one style keeps them as drawn.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(style);
  QApplication::setWindowIcon(qt::ProgramIcon());
  // Windows are hidden and shown for the whole run; only the program ends it.
  QApplication::setQuitOnLastWindowClosed(false);
}

// The session's end (SIGTERM, SIGHUP) and Ctrl+C where the program was started: each
// signal is written to a pipe by the handler and read by the event loop, which closes
// the main window as its close box does.
int signalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!write(signalPipe[1], &byte, 1);
  errno = saved;
}

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};

class CloseSignals {
 public:
  explicit CloseSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      char bytes[64];
      bool signalled = false;
      while (read(signalPipe[0], bytes, sizeof bytes) > 0) signalled = true;
      if (signalled) onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
      sigaction(kCloseSignals[i], &action, &previous_[i]);
    }
  }
  ~CloseSignals() {
    if (notifier_ == nullptr) return;
    for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
      sigaction(kCloseSignals[i], &previous_[i], nullptr);
    }
  }
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[std::size(kCloseSignals)]{};
};

class QtFaceImpl : public QtFace {
 public:
  QtFaceImpl(std::unique_ptr<QApplication> application, QtFaceOptions options)
      : application_(std::move(application)), ui_(std::move(options)) {
    SetUpApplication();
  }
  ~QtFaceImpl() override {
    signals_.reset();
    ui_.Attach(nullptr, nullptr);
    binder_.reset();
  }

  Ui& ui() override { return ui_; }

  void Bind(Program& program) override {
    binder_ = std::make_unique<qt::FormBinder>(program);
    ui_.Attach(binder_.get(), &program.fs);
    Program* p = &program;
    ui_.onMessageHelp = [p](std::string_view text, int style) {
      ShowHelpSection(*p, MessageHelpSection(text, style));
    };
    signals_ = std::make_unique<CloseSignals>([this, p] {
      if (!ui_.boxOpen()) {
        p->main.RequestClose();
      } else if (WorkRunning(*p)) {
        // The work is cancelled now and its open question takes its safest answer.
        p->main.RequestClose();
        ui_.AnswerOpenBoxSafely();
      } else {
        // A box beside no work is the user's own (unsaved scripts among them): it keeps
        // its question, and the close follows its answer.
        ui_.AfterOpenBoxes([p] { p->main.RequestClose(); });
      }
    });
  }

  int Run() override { return QApplication::exec(); }

  void Unbind() override {
    signals_.reset();
    if (binder_ != nullptr) binder_->Unbind();
  }
  bool programEnded() const override { return ui_.ended(); }
  int endStatus() const override { return ui_.endStatus(); }

 private:
  std::unique_ptr<QApplication> application_;  // null when the caller owns it
  qt::QtUi ui_;
  std::unique_ptr<qt::FormBinder> binder_;
  std::unique_ptr<CloseSignals> signals_;
};

}  // namespace

std::unique_ptr<QtFace> QtFace::Create(int& argc, char** argv) {
  auto application = std::make_unique<QApplication>(argc, argv);
  return std::make_unique<QtFaceImpl>(std::move(application), QtFaceOptions{});
}

std::unique_ptr<QtFace> QtFace::CreateWithOptions(QtFaceOptions options) {
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "mivex";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  return std::make_unique<QtFaceImpl>(std::move(application), std::move(options));
}

}  // namespace mivex
