// Paths and trees deeper than the host can name in one piece, given to the built program:
// the path-too-long error (64) or the work goes on, never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/console_run.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class DeepPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    tree.MakeDir("c/OUT");
  }
  void TearDown() override {
    // Deeper than a path can name: rm walks it by descriptors.
    ASSERT_EQ(std::system(("rm -rf '" + tree.Path("c") + "'").c_str()), 0);
  }

  // Makes relative levels directories deep, each named "a", with a file at some levels.
  void MakeDeepTree(const std::string& relative, int levels) {
    tree.MakeDir(relative);
    int directory = open(tree.Path(relative).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    for (int level = 1; level <= levels; ++level) {
      ASSERT_EQ(mkdirat(directory, "a", 0755), 0) << level;
      int next = openat(directory, "a", O_RDONLY | O_DIRECTORY);
      close(directory);
      ASSERT_GE(next, 0) << level;
      directory = next;
      if (level == 1 || level % 500 == 0 || level == levels) {
        int file = openat(directory, "F.TXT", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, "x", 1), 1);
        close(file);
      }
    }
    close(directory);
  }

  TempTree tree;
  ConsoleProgram program{tree, "C=" + tree.Path("c")};
};

TEST_F(DeepPathsTest, AScriptLineOfFifteenThousandComponentsIsTooLong) {
  program.WriteScripts("script=Deep\r\nCOPY C:" + Repeated("\\a", 15000) + "\\*.* C:\\OUT\r\n");

  ConsoleRun run = program.Run({"Autoexec=Deep"});

  EXPECT_GT(run.status, 0);
  EXPECT_LT(run.status, 128) << "ended by a signal";
  EXPECT_NE(run.error.find("Invalid filename or file-specification"), std::string::npos)
      << run.error.substr(0, 2000);
}

TEST_F(DeepPathsTest, ASourceOfTwentyThousandComponentsOnTheCommandLineEndsWell) {
  program.WriteScripts("script=Back\r\nCOPY C:\\OUT\\*.* C:\\OUT\r\n");

  for (const char* option : {"source=", "dest="}) {
    SCOPED_TRACE(option);
    ConsoleRun run = program.Run({option + std::string("C:") + Repeated("\\b", 20000)});
    EXPECT_LT(run.status, 128) << "ended by a signal";
  }
}

TEST_F(DeepPathsTest, ATreeDeeperThanAPathCanNameIsCopiedAsFarAsItCanBe) {
  MakeDeepTree("c/T", 2100);
  program.WriteScripts("script=Deep\r\nSUBDIRS=Y\r\nCOPY C:\\T\\*.* C:\\OUT\r\n");

  ConsoleRun run = program.Run({"Autoexec=Deep"});

  EXPECT_LT(run.status, 128) << "ended by a signal";
  EXPECT_EQ(tree.Read("c/OUT/a/F.TXT"), "x");
  EXPECT_EQ(tree.Read("c/OUT/" + Repeated("a/", 500) + "F.TXT"), "x");
  if (run.status != 0) {
    EXPECT_NE(run.error.find("Invalid filename or file-specification"), std::string::npos)
        << run.error.substr(0, 2000);
  }
}

}  // namespace
}  // namespace mivex::testing
