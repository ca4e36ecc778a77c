#include "faces/console/console_ui.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "core/models/controls.h"

namespace mivex {

namespace {

volatile sig_atomic_t interruptCount = 0;

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int) {
  interruptCount = interruptCount + 1;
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
    : in_(in), out_(out), handledInterrupts_(interruptCount), signalsAtStart_(interruptCount) {}

void ConsoleUi::InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer is interrupted
  for (int signal : kCancelSignals) sigaction(signal, &action, nullptr);
}

bool ConsoleUi::Signalled() const {
  return interruptCount != signalsAtStart_;
}

bool ConsoleUi::ReadLine(std::string* line) {
  line->clear();
  if (in_ == nullptr) return false;
  const int descriptor = fileno(in_);
  if (descriptor < 0) {
    // A stream without a descriptor (a string in memory) never waits.
    for (int c = std::fgetc(in_); c != EOF; c = std::fgetc(in_)) {
      if (c == '\n') return true;
      *line += static_cast<char>(c);
    }
    return !line->empty();
  }
  // The cancel signals are held back except while poll waits, so that one arriving
  // just before the wait cannot be missed. Bytes are read one at a time: nothing
  // beyond this box's line is taken from the input.
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (int signal : kCancelSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  bool gotLine = false;
  while (!Signalled()) {
    pollfd input = {descriptor, POLLIN, 0};
    if (ppoll(&input, 1, nullptr, &previous) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char c = 0;
    ssize_t got = read(descriptor, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      gotLine = !line->empty();  // a last line without its line end
      break;
    }
    if (c == '\n') {
      gotLine = true;
      break;
    }
    *line += c;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return gotLine && !Signalled();
}

// A box is written as:
//   [caption]
//   the text, exactly as it stands (each LF a line break)
//   Yes*  No  Cancel
// the buttons in their order, two blanks apart, the default one marked with "*".
// The answer is one line of input.
int ConsoleUi::MessageBox(std::string_view text, int style, std::string_view caption) {
  MessageBoxButtons buttons = ButtonsOf(style);
  std::string box;
  box.reserve(caption.size() + text.size() + 32);
  box.push_back('[');
  box.append(caption);
  box.append("]\n");
  box.append(text);
  box.push_back('\n');
  for (int i = 0; i < buttons.count; ++i) {
    if (i > 0) box += "  ";
    box += ButtonWord(buttons.ids[i]);
    if (i == buttons.defaultIndex) box += "*";
  }
  box += "\n";
  std::fwrite(box.data(), 1, box.size(), out_);
  std::fflush(out_);

  std::string line;
  bool gotLine = !Signalled() && ReadLine(&line);
  if (Signalled()) {
    int answer = SafestAnswer(style);
    // A box whose own answer ends the operation (a prompt's Cancel, a volume check's
    // Abort) has taken the signal; otherwise the main window's Cancel takes it next.
    if (answer == IDCANCEL || answer == IDABORT) handledInterrupts_ = interruptCount;
    return answer;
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
