// The built program in its windows, under a real X server with a window manager: the
// close box, Alt+F4 and the session's signals during a large move cancel it as Cancel
// does, and the program ends with its log and summary told.
#include <sys/inotify.h>

#include "tests/support/program_child.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/x_session.h"

namespace mivex::testing {
namespace {

enum class Close { kAltF4, kCloseBox, kSigterm, kSighup };

class WindowClose : public ProgramRun, public ::testing::WithParamInterface<Close> {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (HasFatalFailure()) return;
    x_.Start(tree);
  }
  std::string X(const std::string& command) { return x_.Run(command); }

  XSession x_;
};

TEST_P(WindowClose, DuringALargeMoveCancelsTheMoveThenEndsTheProgram) {
  // Source and destination on two disks: a move within one disk renames, and opens nothing.
  ScratchDisk disk(DiskKind::kTmpfs, tree.Path("c/disk"), 600 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  ScratchDisk backupDisk(DiskKind::kTmpfs, tree.Path("c/backup"), 600 * 1024);
  ASSERT_TRUE(backupDisk.mounted()) << backupDisk.error();
  tree.MakeDir("c/disk/data");
  tree.Write("c/disk/data/big.dat", std::string(512 << 20, 'b'), 1000);
  tree.Write("c/disk/data/zz-after.txt", "after", 1000);

  std::vector<std::string> environment = Environment();
  environment.push_back("DISPLAY=" + x_.display());
  environment.push_back("QT_QPA_PLATFORM=xcb");
  WithoutLeakCheckAtExit(&environment);
  auto program =
      std::make_unique<Child>(Binary(),
                              std::vector<std::string>{"source=C:\\disk\\data", "dest=C:\\backup",
                                                       "Log=Y", "LogFile=C:\\mivex.log"},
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
  EXPECT_EQ(tree.List("c/backup"), std::vector<std::string>{}) << "the copy is discarded";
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
