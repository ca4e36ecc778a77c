// The console face: message boxes written to standard error and answered from
// standard input, one line per box, by the first letter of a button's word.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>

#include "platform/ui.h"

namespace mivex {

class ConsoleUi : public Ui {
 public:
  // in: where answers come from; out: where boxes are written.
  ConsoleUi(std::FILE* in, std::FILE* out);

  // Ctrl+C (SIGINT), SIGTERM and SIGHUP cancel the run: DoEvents calls onInterrupt
  // (the main window's Cancel button) once per signal, and from the first signal on
  // every box takes its safest answer at once (SafestAnswer).
  void InstallInterruptHandler();
  std::function<void()> onInterrupt;

  int MessageBox(std::string_view text, int style, std::string_view caption) override;
  void DoEvents() override;
  void SetBusyPointer(bool) override {}
  void ShowModal(Form& form) override;
  void ShowHelpContents(const std::string&) override {}
  void QuitHelp() override {}
  int ScreenWidthTwips() override { return 1024 * 15; }
  int ScreenHeightTwips() override { return 768 * 15; }
  bool ClipboardHasText() override { return !clipboard_.empty(); }
  std::string ClipboardText() override { return clipboard_; }
  void SetClipboardText(std::string_view text) override { clipboard_ = text; }
  std::string PrintText(std::string_view) override {
    return "There is no printer in console mode.";
  }
  void EndProgram(int exitStatus) override;

 private:
  std::FILE* in_;
  std::FILE* out_;
  // Reads one answer line; false at the end of input or when a signal came meanwhile.
  bool ReadLine(std::string* line);
  bool Signalled() const;

  std::string clipboard_;
  int handledInterrupts_ = 0;  // signals already passed on as Cancel
  int signalsAtStart_ = 0;     // signals that came before this face was made
};

// The answer a console line gives for a box of the given style: the button whose
// word starts with the line's first letter (case ignored), else the default button,
// except that a default Retry is taken as Abort.
int ConsoleAnswer(int style, const char* line /* null at end of input */);

}  // namespace mivex
