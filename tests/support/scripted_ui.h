// A face for tests: records every message box and answers from a queue (the
// default button when the queue is empty), counts DoEvents and can run a hook in
// it (to press Cancel in the middle of work).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace mivex::testing {

struct ShownBox {
  std::string text;
  int style = 0;
  std::string caption;
  int answer = 0;
};

class ScriptedUi : public Ui {
 public:
  // Queue answers (IDYES, IDNO, ...) for the next boxes, in order.
  void Answer(std::initializer_list<int> answers) { answers_.insert(answers_.end(), answers); }

  std::vector<ShownBox> boxes;
  int doEventsCalls = 0;
  std::function<void()> onDoEvents;
  std::function<void(Form&)> onShowModal;  // default: hides the form at once
  bool busy = false;
  std::vector<std::string> helpShown;     // help file paths shown
  std::vector<std::string> helpSections;  // the sections of those shown at one
  int helpQuits = 0;
  std::string clipboard;
  bool clipboardHasText = false;
  std::string printed;
  std::string printError;  // returned by PrintText
  bool endedProgram = false;
  int exitStatus = -1;
  std::vector<std::string> notified;  // "title: text" of each desktop notification

  int MessageBox(std::string_view text, int style, std::string_view caption) override;
  void DoEvents() override;
  void SetBusyPointer(bool b) override { busy = b; }
  void ShowModal(Form& form) override;
  void ShowHelpContents(const std::string& path) override { helpShown.push_back(path); }
  void ShowHelpSection(const std::string& path, const std::string& section) override {
    helpShown.push_back(path);
    helpSections.push_back(section);
  }
  void QuitHelp() override { ++helpQuits; }
  int ScreenWidthTwips() override { return 1024 * 15; }
  int ScreenHeightTwips() override { return 768 * 15; }
  bool ClipboardHasText() override { return clipboardHasText; }
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(std::string_view text) override {
    clipboard = text;
    clipboardHasText = true;
  }
  std::string PrintText(std::string_view text) override {
    if (printError.empty()) printed += text;
    return printError;
  }
  void NotifyDesktop(std::string_view title, std::string_view text) override {
    notified.push_back(std::string(title) + ": " + std::string(text));
  }
  void EndProgram(int status) override {
    endedProgram = true;
    exitStatus = status;
  }

 private:
  std::deque<int> answers_;
};

}  // namespace mivex::testing
