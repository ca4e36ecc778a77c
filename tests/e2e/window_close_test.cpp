// The built program in its windows, under a real X server with a window manager: the
// close box, Alt+F4 and the session's signals during a large move cancel it as Cancel
// does, and the program ends with its log and summary told.
#include <sys/inotify.h>

#include <cstdio>

#include "tests/support/program_child.h"
#include "tests/support/scratch_disk.h"

namespace mivex::testing {
namespace {

// A program of the tests' own (X server, window manager, X tools), ended with the test.
class Helper {
 public:
  Helper(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Helper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

 private:
  pid_t pid_ = -1;
};

// Runs a command and returns what it wrote on standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

enum class Close { kAltF4, kCloseBox, kSigterm, kSighup };

class WindowClose : public ProgramRun, public ::testing::WithParamInterface<Close> {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (HasFatalFailure()) return;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl"}) {
      ASSERT_FALSE(Output(std::string("command -v ") + tool).empty())
          << tool << " is missing: tools/setup.sh test installs it";
    }
    // The X server says its display number once it takes connections.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    int writeEnd = fcntl(ready[1], F_DUPFD, 10);  // without O_CLOEXEC for the server
    server_ = std::make_unique<Helper>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(writeEnd), "-nolisten", "tcp",
                                 "-ac", "-screen", "0", "1280x1024x24"},
        std::vector<std::string>{"PATH=" + std::string(std::getenv("PATH"))});
    close(writeEnd);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    // The window manager says it manages the screen through a pipe.
    Fifo managing(tree.Path("wm-ready"));
    windowManager_ = std::make_unique<Helper>(
        std::vector<std::string>{"openbox", "--startup",
                                 "sh -c 'echo up > " + managing.path() + "'"},
        XEnvironment());
    ASSERT_EQ(managing.ReadLine(), "up\n");
  }

  std::vector<std::string> XEnvironment() {
    std::vector<std::string> env = {"DISPLAY=" + display_, "PATH=" + std::string(getenv("PATH")),
                                    "HOME=" + tree.Path("home")};
    return env;
  }
  std::string X(const std::string& command) {
    return Output("DISPLAY=" + display_ + " " + command);
  }

  std::string display_;
  std::unique_ptr<Helper> server_;
  std::unique_ptr<Helper> windowManager_;
};

TEST_P(WindowClose, DuringALargeMoveCancelsTheMoveThenEndsTheProgram) {
  ScratchDisk disk(DiskKind::kTmpfs, tree.Path("c/disk"), 1200 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  tree.MakeDir("c/disk/data");
  tree.MakeDir("c/disk/backup");
  tree.Write("c/disk/data/big.dat", std::string(512 << 20, 'b'), 1000);
  tree.Write("c/disk/data/zz-after.txt", "after", 1000);

  std::vector<std::string> environment = Environment();
  environment.push_back("DISPLAY=" + display_);
  environment.push_back("QT_QPA_PLATFORM=xcb");
  auto program = std::make_unique<Child>(
      Binary(),
      std::vector<std::string>{"source=C:\\disk\\data", "dest=C:\\disk\\backup", "Log=Y",
                               "LogFile=C:\\mivex.log"},
      environment, tree.Path("c"), false);
  const std::string window = X("xdotool search --sync --onlyvisible --name '^mivex$' | head -1");
  ASSERT_FALSE(window.empty());
  X("xdotool windowactivate --sync " + window);

  // The move starts from the keyboard; once its first copy opens its source, the program
  // is held still while the close is given, so that the close meets the copy under way.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tree.Path("c/disk/data/big.dat").c_str(), IN_OPEN), 0);
  X("xdotool key --window " + window + " alt+m");
  pollfd created = {watch, POLLIN, 0};
  ASSERT_EQ(poll(&created, 1, 60'000), 1) << "the move did not start";
  program->Signal(SIGSTOP);
  close(watch);

  switch (GetParam()) {
    case Close::kAltF4:
      X("xdotool key alt+F4");
      break;
    case Close::kCloseBox:
      X("wmctrl -i -c " + window);  // what the frame's close box asks of the manager
      break;
    case Close::kSigterm:
      program->Signal(SIGTERM);
      break;
    case Close::kSighup:
      program->Signal(SIGHUP);
      break;
  }
  // The window manager has passed the close on when it answers the next request.
  X("xdotool getactivewindow");
  program->Signal(SIGCONT);
  Finished finished = program->Wait();

  EXPECT_EQ(finished.status, 2) << finished.err;
  EXPECT_NE(finished.err.find("Summary: copied 0, "), std::string::npos) << finished.err;
  EXPECT_NE(finished.err.find("(cancelled)"), std::string::npos) << finished.err;
  EXPECT_TRUE(tree.Exists("c/disk/data/big.dat"));
  EXPECT_TRUE(tree.Exists("c/disk/data/zz-after.txt"));
  EXPECT_EQ(tree.List("c/disk/backup"), std::vector<std::string>{}) << "the copy is discarded";
  const std::string log = tree.Read("c/mivex.log");
  const size_t cancelled = log.find("Operation cancelled by user");
  ASSERT_NE(cancelled, std::string::npos) << log;
  EXPECT_NE(log.find("Log stopped:", cancelled), std::string::npos) << log;
}

std::string CloseName(const ::testing::TestParamInfo<Close>& info) {
  static const char* const kNames[] = {"AltF4", "CloseBox", "Sigterm", "Sighup"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryRoadOut, WindowClose,
                         ::testing::Values(Close::kAltF4, Close::kCloseBox, Close::kSigterm,
                                           Close::kSighup),
                         CloseName);

}  // namespace
}  // namespace mivex::testing
