// The Ui of the windows face: message boxes, letting input through, the pointer,
// modal windows, the help viewer, the screen, the clipboard and the printer.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include "faces/qt/help_viewer.h"
#include "faces/qt/qt_face.h"
#include "platform/ui.h"

#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QMessageBox;

namespace mivex {
class FileSystem;
}

namespace mivex::qt {

class FormBinder;

// A message box of the given style, ready to show over owner (centred on it): its
// buttons with the ids they answer, the default one chosen. It is wide enough for
// the window frame to show its whole caption.
std::unique_ptr<QMessageBox> MakeMessageBox(std::string_view text, int style,
                                            std::string_view caption,
                                            std::vector<std::pair<QAbstractButton*, int>>* buttons,
                                            QWidget* owner = nullptr);

class QtUi : public Ui {
 public:
  explicit QtUi(QtFaceOptions options);
  ~QtUi() override;

  // The windows and the file system that ShowModal and the help viewer work with.
  void Attach(FormBinder* binder, FileSystem* fs) {
    binder_ = binder;
    fs_ = fs;
  }

  int MessageBox(std::string_view text, int style, std::string_view caption) override;
  void DoEvents() override;
  void SetBusyPointer(bool busy) override;
  void ShowModal(Form& form) override;
  void ShowHelpContents(const std::string& helpFilePath) override;
  void ShowHelpTopic(const std::string& helpFilePath, int helpContext) override;
  void ShowHelpSection(const std::string& helpFilePath, const std::string& section) override;
  void QuitHelp() override;
  int ScreenWidthTwips() override;
  int ScreenHeightTwips() override;
  bool ClipboardHasText() override;
  std::string ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
  std::string PrintText(std::string_view text) override;
  void NotifyDesktop(std::string_view title, std::string_view text) override;
  void EndProgram(int exitStatus) override;

  // Whether a message box waits for its answer.
  bool boxOpen() const { return !openBox_.isNull(); }
  // Closes the message box that is open, if any, with its safest answer (never one that
  // copies, deletes or stops asking).
  void AnswerOpenBoxSafely();
  // Runs then once every open message box has been answered, from the event loop.
  void AfterOpenBoxes(std::function<void()> then) { afterBoxes_ = std::move(then); }

  // F1 in a message box: the program shows the guide at that message.
  std::function<void(std::string_view text, int style)> onMessageHelp;

  HelpViewer* helpViewer() const { return helpViewer_; }
  bool ended() const { return ended_; }
  int endStatus() const { return endStatus_; }

 private:
  std::string ReadHelpFile(const std::string& path);
  void ShowHelp(const std::string& helpFilePath, const QString& anchor);
  // A modal window blocks every other one: the help viewer is kept usable beside
  // the topmost modal window by being its transient.
  void KeepHelpUsable();

  QtFaceOptions options_;
  FormBinder* binder_ = nullptr;
  FileSystem* fs_ = nullptr;
  QPointer<HelpViewer> helpViewer_;
  QPointer<QMessageBox> openBox_;  // the innermost box that waits for an answer
  int openBoxStyle_ = 0;
  int forcedAnswer_ = 0;  // the answer AnswerOpenBoxSafely gave the open box
  std::function<void()> afterBoxes_;
  QElapsedTimer sinceEvents_;
  bool busy_ = false;
  bool ended_ = false;
  int endStatus_ = -1;
};

}  // namespace mivex::qt
