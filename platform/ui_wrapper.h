// Forwards every call to another Ui, so that a wrapper overrides just the calls it
// changes (the program's gate to its face, test doubles).
#pragma once

#include "platform/ui.h"

namespace mivex {

// Stands between a caller and another Ui: an operation goes on to target_ with its arguments
// unchanged, and any result comes straight back. The reference is the class's whole state, so a
// derived class adds only what it changes.
class UiWrapper : public Ui {
 public:
  explicit UiWrapper(Ui& target) : target_(target) {}
  int MessageBox(std::string_view text, int style, std::string_view caption) override {
    return target_.MessageBox(text, style, caption);
  }
  void DoEvents() override { target_.DoEvents(); }
  void SetBusyPointer(bool busy) override { target_.SetBusyPointer(busy); }
  void ShowModal(Form& form) override { target_.ShowModal(form); }
  void ShowHelpContents(const std::string& helpFilePath) override {
    target_.ShowHelpContents(helpFilePath);
  }
  // Forwarded although Ui has a body for it: with that body the wrapper would call its own
  // ShowHelpContents, and a target with real topics would never see the context number.
  void ShowHelpTopic(const std::string& helpFilePath, int helpContext) override {
    target_.ShowHelpTopic(helpFilePath, helpContext);
  }
  void ShowHelpSection(const std::string& helpFilePath, const std::string& section) override {
    target_.ShowHelpSection(helpFilePath, section);
  }
  void QuitHelp() override { target_.QuitHelp(); }
  int ScreenWidthTwips() override { return target_.ScreenWidthTwips(); }
  int ScreenHeightTwips() override { return target_.ScreenHeightTwips(); }
  bool ClipboardHasText() override { return target_.ClipboardHasText(); }
  std::string ClipboardText() override { return target_.ClipboardText(); }
  void SetClipboardText(std::string_view text) override { target_.SetClipboardText(text); }
  std::string PrintText(std::string_view text) override { return target_.PrintText(text); }
  void NotifyDesktop(std::string_view title, std::string_view text) override {
    target_.NotifyDesktop(title, text);
  }
  void EndProgram(int exitStatus) override { target_.EndProgram(exitStatus); }

 protected:
  // Not owned, so the target must outlive the wrapper. Calls the target makes on itself do not
  // come back through here.
  Ui& target_;
};

}  // namespace mivex
