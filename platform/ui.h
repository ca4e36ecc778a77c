// What the core asks of the face it runs behind (Qt windows or the console):
// message boxes, letting pending input through, the pointer, help, the screen,
// the clipboard, the printer and the end of the program.
#pragma once

#include <string>
#include <string_view>

namespace mivex {

class Form;

// Message-box styles: a button set plus an icon plus a default button.
constexpr int MB_OK = 0;
constexpr int MB_OKCANCEL = 1;
constexpr int MB_ABORTRETRYIGNORE = 2;
constexpr int MB_YESNOCANCEL = 3;
constexpr int MB_YESNO = 4;
constexpr int MB_RETRYCANCEL = 5;
constexpr int MB_ICONSTOP = 16;
constexpr int MB_ICONQUESTION = 32;
constexpr int MB_ICONEXCLAMATION = 48;
constexpr int MB_ICONINFORMATION = 64;
constexpr int MB_DEFBUTTON1 = 0;
constexpr int MB_DEFBUTTON2 = 256;
constexpr int MB_DEFBUTTON3 = 512;

// The button that closed a message box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class Ui {
 public:
  virtual ~Ui() = default;

  // Shows a modal message box and returns the button pressed (IDOK ...).
  virtual int MessageBox(std::string_view text, int style, std::string_view caption) = 0;
  // Lets pending window input through (Cancel, Log and Ask may act meanwhile).
  virtual void DoEvents() = 0;
  // The hourglass pointer for the whole program, on or off.
  virtual void SetBusyPointer(bool busy) = 0;

  // Shows form modally; returns when it is hidden.
  virtual void ShowModal(Form& form) = 0;

  virtual void ShowHelpContents(const std::string& helpFilePath) = 0;
  // One topic of the help file by its help context number; a face without topics
  // shows the contents.
  virtual void ShowHelpTopic(const std::string& helpFilePath, int helpContext) {
    (void)helpContext;
    ShowHelpContents(helpFilePath);
  }
  // The help file at a section (an anchor name); a face without sections shows the
  // contents.
  virtual void ShowHelpSection(const std::string& helpFilePath, const std::string& section) {
    (void)section;
    ShowHelpContents(helpFilePath);
  }
  virtual void QuitHelp() = 0;

  virtual int ScreenWidthTwips() = 0;
  virtual int ScreenHeightTwips() = 0;

  virtual bool ClipboardHasText() = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(std::string_view text) = 0;

  // Prints text on the default printer as one job; returns an error text, empty on success.
  virtual std::string PrintText(std::string_view text) = 0;

  // Tells the end of a long run to a user who may be at work in another window: a
  // desktop notification while the main window is not the active one. A face or a
  // desktop without notifications does nothing.
  virtual void NotifyDesktop(std::string_view title, std::string_view text) {
    (void)title;
    (void)text;
  }

  // Ends the program with the exit status; in a real run it does not return.
  virtual void EndProgram(int exitStatus) = 0;
};

// Message-box layout shared by every face: the buttons of a style and its default.
struct MessageBoxButtons {
  int count = 1;
  int ids[3] = {IDOK, 0, 0};
  int defaultIndex = 0;
};
MessageBoxButtons ButtonsOf(int style);
bool HasButton(const MessageBoxButtons& buttons, int id);
// The answer that does nothing a cancelled run must not do: No (nothing copied,
// deleted, created or removed, and asking goes on), else Cancel, else Abort, else OK.
int SafestAnswer(int style);
const char* ButtonWord(int id);  // "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"

}  // namespace mivex
