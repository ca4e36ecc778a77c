// The built program killed while it logs a copy of many small files: the log it leaves
// holds whole lines only, each one of the run's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_child.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::TempTree;

// The size of the log on disk is the only sign that the run is under way. The test polls it, kills
// the child once it has grown, and then holds each line of what is left against the few forms this
// script can log.
TEST(LogKillTest, AKilledRunLeavesOnlyWholeLinesInTheLog) {
  ASSERT_FALSE(testing::Binary().empty()) << "MIVEX_BINARY is not set";
  TempTree tree;
  for (const char* dir : {"home", "runtime", "config/mivex", "state", "c/DST"}) {
    tree.MakeDir(dir);
  }
  constexpr int kDirectories = 40, kFiles = 250;
  for (int d = 0; d < kDirectories; ++d) {
    for (int f = 0; f < kFiles; ++f) {
      tree.Write("c/SRC/D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT", "x");
    }
  }
  tree.Write("config/mivex/MIVEXWIN.INI",
             "script=big\r\nSUBDIRS=Y\r\nLOGSTART\r\nCOPY C:\\SRC\\*.* C:\\DST\r\n"
             "TERMINATE\r\n\a\r\n");
  const std::vector<std::string> environment = testing::RunEnvironment(tree, "C=" + tree.Path("c"));
  const std::string log = tree.Path("c/RUN.LOG");
  testing::Child child(testing::Binary(), {"--console", "LogFile=C:\\RUN.LOG", "Autoexec=big"},
                       environment, tree.root(), false);
  // Killed once a few directories' lines are in the file, while more are gathered.
  bool killed = false;
  for (int wait = 0; wait < 60'000 && !killed; ++wait) {
    struct stat status;
    if (stat(log.c_str(), &status) == 0 && status.st_size > 8192) {
      child.Signal(SIGKILL);
      killed = true;
    }
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  testing::Finished finished = child.Wait();
  ASSERT_TRUE(killed) << "the log never grew; standard error:\n" << finished.err;
  ASSERT_EQ(finished.status, 128 + SIGKILL) << "the run ended before it was killed";

  const std::string text = tree.Read("c/RUN.LOG");
  // For a shorter text size() - 2 would wrap around and substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The back references tie the destination to the source: D3\F7.TXT may only go to D3\F7.TXT, so
  // two lines run into each other do not match.
  static const std::regex kLine(
      R"(Log started:\t\d{4}/\d\d/\d\d\t\d\d:\d\d:\d\d\tby script|Executing script:\tbig|)"
      R"((?:Reading|Creating):\tc:\\(?:SRC|DST)(?:\\D\d+)?\\?\t|)"
      R"(Copying:\tc:\\SRC\\D(\d+)\\F(\d+)\.TXT\tc:\\DST\\D\1\\F\2\.TXT)");
  size_t begin = 0, lines = 0;
  // The loop passes over an end without CRLF, which is why the last two bytes are checked before
  // it.
  for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = text.substr(begin, end - begin);
    ASSERT_TRUE(std::regex_match(line, kLine)) << "line " << lines << ": " << line;
    ++lines;
  }
  // A Copying line takes at most 50 bytes with its CRLF, so the 8192 bytes waited for hold over
  // 160 of them.
  EXPECT_GT(lines, 100u);
}

}  // namespace
}  // namespace mivex
