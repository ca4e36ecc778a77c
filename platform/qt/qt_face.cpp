/*
 * Ties the Qt application object, the user interface and the form binder into one QtFace. Both
 * factories end in QtFaceImpl, which sets up the application; Bind then creates the binder for a
 * program and attaches it to ui_, and Run enters the Qt event loop. The end of the program and its
 * status are read from ui_, not from the value Run returns.
 */
#include "platform/qt/qt_face.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "app/program.h"
#include "platform/qt/form_binder.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/widgets.h"

namespace mivex {

namespace {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("mivex"));
  // The windows are laid out by fixed positions: one style keeps them as drawn.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(style);
  QApplication::setWindowIcon(qt::ProgramIcon());
  // Windows are hidden and shown for the whole run; only the program ends it.
  QApplication::setQuitOnLastWindowClosed(false);
}

class QtFaceImpl : public QtFace {
 public:
  QtFaceImpl(std::unique_ptr<QApplication> application, QtFaceOptions options)
      : application_(std::move(application)), ui_(std::move(options)) {
    SetUpApplication();
  }
  ~QtFaceImpl() override {
    // ui_ holds a plain pointer to the binder, so it is detached before the binder is destroyed.
    ui_.Attach(nullptr, nullptr);
    binder_.reset();
  }

  Ui& ui() override { return ui_; }

  void Bind(Program& program) override {
    binder_ = std::make_unique<qt::FormBinder>(program);
    ui_.Attach(binder_.get(), &program.fs);
  }

  int Run() override { return QApplication::exec(); }

  void Unbind() override {
    if (binder_ != nullptr) binder_->Unbind();
  }
  bool programEnded() const override { return ui_.ended(); }
  int endStatus() const override { return ui_.endStatus(); }

 private:
  // Declared first, so it is constructed before ui_ and binder_ and destroyed after them: Qt
  // widgets need a living QApplication.
  std::unique_ptr<QApplication> application_;  // null when the caller owns it
  qt::QtUi ui_;
  std::unique_ptr<qt::FormBinder> binder_;
};

}  // namespace

std::unique_ptr<QtFace> QtFace::Create(int& argc, char** argv) {
  auto application = std::make_unique<QApplication>(argc, argv);
  return std::make_unique<QtFaceImpl>(std::move(application), QtFaceOptions{});
}

std::unique_ptr<QtFace> QtFace::CreateWithOptions(QtFaceOptions options) {
  std::unique_ptr<QApplication> application;
  if (QApplication::instance() == nullptr) {
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "mivex";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  return std::make_unique<QtFaceImpl>(std::move(application), std::move(options));
}

}  // namespace mivex
