#include "platform/console_ui.h"

#include <errno.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "app/text.h"
#include "ui/controls.h"

namespace mivex {

namespace {

volatile sig_atomic_t interruptCount = 0;

void OnInterrupt(int) {
  interruptCount = interruptCount + 1;
}

bool HasButton(const MessageBoxButtons& buttons, int id) {
  for (int i = 0; i < buttons.count; ++i) {
    if (buttons.ids[i] == id) return true;
  }
  return false;
}

// The default button, except that Retry is taken as giving up: nobody is there to
// change anything before the retry.
int UnattendedAnswer(const MessageBoxButtons& buttons) {
  int answer = buttons.ids[buttons.defaultIndex];
  if (answer == IDRETRY) answer = HasButton(buttons, IDABORT) ? IDABORT : IDCANCEL;
  return answer;
}

}  // namespace

int ConsoleAnswer(int style, const char* line) {
  MessageBoxButtons buttons = ButtonsOf(style);
  if (line != nullptr) {
    while (*line == ' ' || *line == '\t') ++line;
    for (int i = 0; i < buttons.count && *line != '\0'; ++i) {
      if (text::ToUpper(*line) == ButtonWord(buttons.ids[i])[0]) return buttons.ids[i];
    }
  }
  return UnattendedAnswer(buttons);
}

ConsoleUi::ConsoleUi(std::FILE* in, std::FILE* out)
    : in_(in), out_(out), handledInterrupts_(interruptCount) {}

void ConsoleUi::InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer is interrupted
  sigaction(SIGINT, &action, nullptr);
}

// A box is written as:
//   [caption]
//   the text, exactly as it stands (each LF a line break)
//   Yes*  No  Cancel
// the buttons in their order, two blanks apart, the default one marked with "*".
// The answer is one line of input.
int ConsoleUi::MessageBox(std::string_view text, int style, std::string_view caption) {
  MessageBoxButtons buttons = ButtonsOf(style);
  std::string box = "[" + std::string(caption) + "]\n" + std::string(text) + "\n";
  for (int i = 0; i < buttons.count; ++i) {
    if (i > 0) box += "  ";
    box += ButtonWord(buttons.ids[i]);
    if (i == buttons.defaultIndex) box += "*";
  }
  box += "\n";
  std::fwrite(box.data(), 1, box.size(), out_);
  std::fflush(out_);

  std::string line;
  bool gotLine = false;
  if (in_ != nullptr) {
    sig_atomic_t interruptsBefore = interruptCount;
    for (;;) {
      int c = std::fgetc(in_);
      if (c == EOF) {
        if (std::ferror(in_) && errno == EINTR && interruptCount != interruptsBefore) {
          // Ctrl+C while a box waits is its Cancel (or Abort) button. A box without one
          // takes its default and leaves the interrupt to the main window's Cancel.
          std::clearerr(in_);
          if (HasButton(buttons, IDCANCEL) || HasButton(buttons, IDABORT)) {
            handledInterrupts_ = interruptCount;
            return HasButton(buttons, IDCANCEL) ? IDCANCEL : IDABORT;
          }
          return UnattendedAnswer(buttons);
        }
        gotLine = !line.empty();
        break;
      }
      gotLine = true;
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
  }
  return ConsoleAnswer(style, gotLine ? line.c_str() : nullptr);
}

void ConsoleUi::DoEvents() {
  // Each Ctrl+C presses Cancel once.
  while (handledInterrupts_ != interruptCount) {
    ++handledInterrupts_;
    if (onInterrupt) onInterrupt();
  }
}

void ConsoleUi::ShowModal(Form& form) {
  form.Hide();
}

void ConsoleUi::EndProgram(int exitStatus) {
  std::fflush(out_);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(exitStatus);
}

}  // namespace mivex
