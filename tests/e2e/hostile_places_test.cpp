// The built program run as root with its log or scripts file where another user could
// redirect them: it refuses them and says where and why, and writes nothing there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/console_run.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

class HostilePlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    if (geteuid() != 0) FAIL() << "the places of another user need root to make";
    tree.MakeDir("c/DATA");
    tree.MakeDir("c/OUT");
    tree.Write("c/DATA/A.TXT", "alpha");
    program.WriteScripts("script=Back\r\nCOPY C:\\DATA\\*.* C:\\OUT\r\n");
  }

  TempTree tree;
  ConsoleProgram program{tree, "C=" + tree.Path("c")};
};

TEST_F(HostilePlacesTest, ALogThatOthersCouldRedirectIsRefusedWithWhy) {
  tree.MakeDir("shared");
  ASSERT_EQ(chmod(tree.Path("shared").c_str(), 0777), 0);
  tree.MakeDir("logs");
  tree.Write("victim", "root's own");
  ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("logs/run.log").c_str()), 0);
  struct Case {
    std::string log;
    std::string why;
  } cases[] = {
      {tree.Path("shared/run.log"),
       "The log is not opened: another user may change the\ndirectories on its way (one they "
       "may write that is not sticky, or a link)."},
      {tree.Path("logs/run.log"), "The log is not opened: it is a link."},
  };
  for (const Case& c : cases) {
    ConsoleRun run = program.Run({"Log=y", "LogFile=" + c.log, "Autoexec=Back"});

    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.error.find("Error writing log to " + c.log + "\n" + c.why), std::string::npos)
        << run.error;
    EXPECT_EQ(tree.Read("c/OUT/A.TXT"), "alpha");  // the work itself goes on
  }
  EXPECT_FALSE(tree.Exists("shared/run.log"));
  EXPECT_EQ(tree.Read("victim"), "root's own");
}

TEST_F(HostilePlacesTest, AScriptsFileInADirectoryOfAnotherUserIsNotRead) {
  ASSERT_EQ(chown(tree.Path("config/mivex").c_str(), 65534, 65534), 0);

  ConsoleRun run = program.Run({"Autoexec=Back"});

  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.error.find("Scripts file " + tree.Path("config/mivex/MIVEXWIN.INI") +
                           " is not used:\nanother user may change the directories on its way"),
            std::string::npos)
      << run.error;
  EXPECT_FALSE(tree.Exists("c/OUT/A.TXT"));
}

// A user racing a COPY: as soon as the walk has filled a destination directory, its
// parent is swapped for a link to a stand-in directory that holds one of the same name,
// and put back once the walk has gone on. The permission bits that the walk then carries
// to the directory never reach the stand-in's.
TEST(DestinationSwapRace, AParentSwappedForALinkNeverPassesOnPermissions) {
  ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
  constexpr int kDirectories = 40;
  constexpr int kRuns = 8;
  TempTree tree;
  ConsoleProgram program{tree, "C=" + tree.Path("c") + ";D=" + tree.Path("d")};
  auto name = [](int i) {
    std::string text(1, 'S');  // built in steps: GCC 12's -O3 misreads "S" + string
    return text += std::to_string(100 + i);
  };
  for (int i = 0; i < kDirectories; ++i) {
    tree.Write("c/SRC/" + name(i) + "/F.TXT", "f");
    ASSERT_EQ(chmod(tree.Path("c/SRC/" + name(i)).c_str(), 0777), 0);
    tree.MakeDir("standin/" + name(i));
    ASSERT_EQ(chmod(tree.Path("standin/" + name(i)).c_str(), 0755), 0);
  }
  program.WriteScripts("script=Back\r\nSUBDIRS=Y\r\nCOPY C:\\SRC\\*.* D:\\DST\\P\r\n");

  const std::string parent = tree.Path("d/DST/P"), aside = tree.Path("d/DST/P.real");
  int swaps = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove_all(tree.Path("d"));
    tree.MakeDir("d/DST/P");
    std::atomic<bool> done{false};
    std::thread copy([&] {
      (void)program.Run({"Autoexec=Back"});
      done = true;
    });
    for (int i = 0; i < kDirectories && !done; ++i) {
      while (!done && !tree.Exists("d/DST/P/" + name(i) + "/F.TXT")) {
      }
      if (done || rename(parent.c_str(), aside.c_str()) != 0) break;
      if (symlink(tree.Path("standin").c_str(), parent.c_str()) == 0) ++swaps;
      // The walk goes on in the directory it holds open, now under the other name.
      while (!done && i + 1 < kDirectories && !tree.Exists("d/DST/P.real/" + name(i + 1))) {
      }
      unlink(parent.c_str());
      ASSERT_EQ(rename(aside.c_str(), parent.c_str()), 0);
    }
    copy.join();
    for (int i = 0; i < kDirectories; ++i) {
      struct stat status;
      ASSERT_EQ(lstat(tree.Path("standin/" + name(i)).c_str(), &status), 0);
      ASSERT_EQ(status.st_mode & 07777, 0755u) << "run " << run << ", " << name(i);
    }
  }
  EXPECT_GT(swaps, 0);
}

}  // namespace
}  // namespace mivex::testing
