/*
 * Checks message boxes on a text console: what they print, how a line of input becomes an answer,
 * and what signals and the end of input do. Simple cases read from a fixed text, while the signal
 * tests use real pipes and real signals. A signal can close a waiting box or be passed on by
 * DoEvents as a call of onInterrupt, and the tests count those calls to see which happened. Signal
 * handlers belong to the whole process, so a fixture puts the defaults back after each of these
 * tests.
 */
#include "faces/console/console_ui.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/shared_state.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace mivex {
namespace {

// Answers from a fixed text; what the boxes print is collected in a temporary file.
class ConsoleBoxes {
 public:
  explicit ConsoleBoxes(const std::string& input) : input_(input) {
    // The stream reads straight from the buffer of input_, so the string must stay unchanged and
    // outlive it. The destructor body closes the stream before the members are destroyed.
    in_ = input_.empty() ? nullptr : fmemopen(input_.data(), input_.size(), "r");
    // An empty input becomes /dev/null, which reports the end of input at the first read.
    if (in_ == nullptr) in_ = fopen("/dev/null", "r");
    out_ = tmpfile();
  }
  ~ConsoleBoxes() {
    fclose(in_);
    fclose(out_);
  }
  std::string Printed() {
    // Buffered output has to reach the file before it is read back from the start.
    fflush(out_);
    rewind(out_);
    std::string text;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, out_)) > 0) text.append(buffer, got);
    return text;
  }
  FILE* in() { return in_; }
  FILE* out() { return out_; }

 private:
  std::string input_;
  FILE* in_;
  FILE* out_;
};

TEST(ConsoleUi, PrintsCaptionTextAndButtonsWithTheDefaultMarked) {
  ConsoleBoxes console("n\n");
  ConsoleUi ui(console.in(), console.out());
  // MB_DEFBUTTON2 moves the star to No. The answer is No as well, but because of the "n" in the
  // input.
  int answer = ui.MessageBox("File C:\\A.TXT\n is zero bytes long.\nDo you want to copy it anyway?",
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "mivex");
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(console.Printed(),
            "[mivex]\n"
            "File C:\\A.TXT\n"
            " is zero bytes long.\n"
            "Do you want to copy it anyway?\n"
            "Yes  No*\n");
}

TEST(ConsoleUi, EveryButtonSetIsShown) {
  struct Case {
    int style;
    const char* buttons;
  } cases[] = {
      {MB_OK, "OK*"},
      {MB_OKCANCEL | MB_DEFBUTTON2, "OK  Cancel*"},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "Abort  Retry*  Ignore"},
      {MB_YESNOCANCEL, "Yes*  No  Cancel"},
      {MB_RETRYCANCEL, "Retry*  Cancel"},
  };
  for (const Case& c : cases) {
    ConsoleBoxes console("");
    ConsoleUi ui(console.in(), console.out());
    // The input is empty, so the box returns at once and just the printing counts. An empty text
    // still prints its line, hence the two line ends after the caption.
    ui.MessageBox("", c.style, "cap");
    EXPECT_EQ(console.Printed(), std::string("[cap]\n\n") + c.buttons + "\n") << c.buttons;
  }
}

TEST(ConsoleUi, AnswersByFirstLetterElseTheDefault) {
  const int yesNo = MB_YESNO | MB_DEFBUTTON2;
  const int abortRetryIgnore = MB_ABORTRETRYIGNORE | MB_DEFBUTTON2;
  struct Case {
    int style;
    const char* line;
    int answer;
  } cases[] = {
      {yesNo, "n", IDNO},
      {yesNo, "N", IDNO},
      {yesNo, "no", IDNO},
      {yesNo, "  y", IDYES},
      {MB_YESNO, "Yes please", IDYES},
      {MB_YESNO, "maybe", IDYES},  // no button: the default
      {yesNo, "", IDNO},
      {yesNo, nullptr, IDNO},  // end of input
      {MB_YESNOCANCEL, "c", IDCANCEL},
      {MB_OKCANCEL, "o", IDOK},
      {MB_OK, "c", IDOK},  // a button the box does not have
      {abortRetryIgnore, "i", IDIGNORE},
      {abortRetryIgnore, "R", IDRETRY},      // asked for, Retry is Retry
      {abortRetryIgnore, nullptr, IDABORT},  // nobody there: a default Retry gives up
      {abortRetryIgnore, "x", IDABORT},
      {MB_RETRYCANCEL, nullptr, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, nullptr, IDIGNORE},
  };
  for (const Case& c : cases) {
    // A null line stands for the end of input. Retry comes back when it is typed; as a default it
    // turns into Abort, or into Cancel in a box without Abort, so a run with nobody to answer
    // cannot repeat forever.
    EXPECT_EQ(ConsoleAnswer(c.style, c.line), c.answer)
        << c.style << " " << (c.line ? c.line : "<end>");
  }
}

TEST(ConsoleUi, OneLinePerBoxThenDefaultsAtTheEnd) {
  // Three lines serve five boxes. "bogus" matches no button and gives the third one, Cancel, and
  // the last two boxes meet the end of input.
  ConsoleBoxes console("y\r\nbogus\nno");
  ConsoleUi ui(console.in(), console.out());
  const int style = MB_YESNOCANCEL | MB_DEFBUTTON3;
  EXPECT_EQ(ui.MessageBox("1", style, "c"), IDYES);
  EXPECT_EQ(ui.MessageBox("2", style, "c"), IDCANCEL);
  EXPECT_EQ(ui.MessageBox("3", style, "c"), IDNO);  // a last line without its line end
  EXPECT_EQ(ui.MessageBox("4", style, "c"), IDCANCEL);
  EXPECT_EQ(ui.MessageBox("5", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "c"), IDABORT);
}

class ConsoleInterruptTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A handler left installed would still catch these signals in later tests.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
  }
};

TEST_F(ConsoleInterruptTest, EachCtrlCPressesCancelOnce) {
  ConsoleBoxes console("");
  ConsoleUi ui(console.in(), console.out());
  int cancels = 0;
  ui.onInterrupt = [&] { ++cancels; };
  ui.InstallInterruptHandler();
  ui.DoEvents();
  EXPECT_EQ(cancels, 0);
  // The handler has run by the time raise returns, so the next DoEvents is sure to see the signal.
  raise(SIGINT);
  ui.DoEvents();
  ui.DoEvents();
  EXPECT_EQ(cancels, 1);
  raise(SIGINT);
  raise(SIGINT);
  ui.DoEvents();
  // Signals are counted, not just noted: the two raised before a single DoEvents add two presses
  // to the first one.
  EXPECT_EQ(cancels, 3);
}

TEST(ConsoleUi, TheSafestAnswerNeverCopiesDeletesOrStopsAsking) {
  struct Case {
    int style;
    int answer;
  } cases[] = {
      {MB_YESNOCANCEL, IDNO},  // an Ask question: No, asking goes on
      {MB_YESNO | MB_DEFBUTTON1, IDNO},
      {MB_OKCANCEL, IDCANCEL},  // a prompt: the run ends
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_OK | MB_ICONEXCLAMATION, IDOK},
  };
  // The default button plays no part here: MB_YESNO with MB_DEFBUTTON1 would default to Yes, yet
  // the answer is No.
  for (const Case& c : cases) EXPECT_EQ(SafestAnswer(c.style), c.answer) << c.style;
}

TEST_F(ConsoleInterruptTest, EverySignalWhileABoxWaitsClosesItWithTheSafestAnswer) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");  // nothing is written yet: the box waits
    FILE* out = tmpfile();
    ConsoleUi ui(in, out);
    ui.InstallInterruptHandler();
    int cancels = 0;
    ui.onInterrupt = [&] { ++cancels; };
    std::atomic<bool> answered{false};
    // The signal is aimed at the thread that runs the box, since one delivered to the sender would
    // not interrupt the wait.
    pthread_t waiting = pthread_self();
    std::thread sender([&] {
      // Once: the wait must not miss a signal however it falls.
      usleep(20000);
      pthread_kill(waiting, number);
      while (!answered) sched_yield();
    });
    EXPECT_EQ(ui.MessageBox("Copy C:\\A.TXT", MB_YESNOCANCEL | MB_ICONQUESTION, ASK_TITLE), IDNO);
    // The sender loops until this is set, so it must come before join.
    answered = true;
    sender.join();

    // Later boxes are not asked, although an answer is there to read.
    ASSERT_EQ(write(fds[1], "y\nc\n", 4), 4);
    // Reading the waiting "y" would have given Yes; No shows that the earlier signal decides.
    EXPECT_EQ(ui.MessageBox("Delete C:\\A.TXT", MB_YESNOCANCEL, ASK_TITLE), IDNO);
    // No leaves the signal to the main window's Cancel, once.
    ui.DoEvents();
    ui.DoEvents();
    // One signal gives one press, although two boxes were closed by it and DoEvents ran twice.
    EXPECT_EQ(cancels, 1);
    // A prompt's own Cancel ends the run.
    EXPECT_EQ(ui.MessageBox("Insert disk 2", MB_OKCANCEL, "mivex"), IDCANCEL);
    // Closes fds[0] as well, which the stream took over through fdopen, so just the write end is
    // closed by hand.
    fclose(in);
    close(fds[1]);
    fclose(out);
  }
}

TEST_F(ConsoleInterruptTest, ASignalAtAPromptIsItsCancelAndPressesNothingElse) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* in = fdopen(fds[0], "r");
  FILE* out = tmpfile();
  ConsoleUi ui(in, out);
  ui.InstallInterruptHandler();
  int cancels = 0;
  ui.onInterrupt = [&] { ++cancels; };
  raise(SIGTERM);  // before the box: it is not even read
  // The waiting "o" would mean OK, so Cancel proves that the line was not used.
  ASSERT_EQ(write(fds[1], "o\n", 2), 2);
  EXPECT_EQ(ui.MessageBox("Go on?", MB_OKCANCEL, "mivex"), IDCANCEL);
  ui.DoEvents();
  // Cancel has already carried out the interrupt, so nothing is left for DoEvents to pass on. A
  // box answered with No, by contrast, leaves it pending.
  EXPECT_EQ(cancels, 0);
  fclose(in);
  close(fds[1]);
  fclose(out);
}

TEST_F(ConsoleInterruptTest, AnswersAreReadLineByLineFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* in = fdopen(fds[0], "r");
  FILE* out = tmpfile();
  ConsoleUi ui(in, out);
  ui.InstallInterruptHandler();
  ASSERT_EQ(write(fds[1], "y\nno\nc", 7), 7);
  // With the write end closed, the fourth box meets the end of input; otherwise it would wait for
  // more.
  close(fds[1]);
  EXPECT_EQ(ui.MessageBox("1", MB_YESNOCANCEL, "c"), IDYES);
  // The lines arrive in a single write, so what is read beyond the first line must be kept for the
  // later boxes.
  EXPECT_EQ(ui.MessageBox("2", MB_YESNOCANCEL, "c"), IDNO);
  EXPECT_EQ(ui.MessageBox("3", MB_YESNOCANCEL, "c"), IDCANCEL);  // no line end at the end
  EXPECT_EQ(ui.MessageBox("4", MB_YESNOCANCEL | MB_DEFBUTTON2, "c"), IDNO);  // end of input
  fclose(in);
  fclose(out);
}

TEST(ConsoleUi, EndProgramFlushesAndExitsWithTheStatus) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);  // nothing of ours may be flushed twice
  // EndProgram ends the process it runs in, so it is called in a child and the parent looks at the
  // exit status.
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    ConsoleUi ui(stdin, stderr);
    // Without a line end the text stays in the stdio buffer, so it reaches the pipe only if
    // EndProgram flushes.
    fputs("still buffered", stdout);
    ui.EndProgram(7);
    // Reached only if EndProgram returns; the status 99 then fails the check for 7.
    _exit(99);
  }
  // The read loop ends when no write end is open any more, so the parent has to give up its own
  // copy first.
  close(fds[1]);
  std::string printed;
  char buffer[64];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) printed.append(buffer, got);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(printed, "still buffered");
}

}  // namespace
}  // namespace mivex
