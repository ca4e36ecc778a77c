// Paths and trees deeper than the host can name in one piece, given to the built program:
// the path-too-long error (64) or the work goes on, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  TempTree tree;
  ConsoleProgram program{tree, "C=" + tree.Path("c")};
};

TEST_F(DeepPathsTest, AScriptLineOfFifteenThousandComponentsIsTooLong) {
  // 15000 components of two characters make a path of some 30,000 characters, far over Linux's
  // limit of 4096 bytes.
  program.WriteScripts("script=Deep\r\nCOPY C:" + Repeated("\\a", 15000) + "\\*.* C:\\OUT\r\n");

  ConsoleRun run = program.Run({"Autoexec=Deep"});

  EXPECT_GT(run.status, 0);
  // As in a shell, 128 and above stand for a signal, such as 139 for a segmentation fault, so a
  // plain error status lies between 1 and 127.
  EXPECT_LT(run.status, 128) << "ended by a signal";
  EXPECT_NE(run.error.find("Invalid filename or file-specification"), std::string::npos)
      << run.error.substr(0, 2000);
}

TEST_F(DeepPathsTest, ASourceOfTwentyThousandComponentsOnTheCommandLineEndsWell) {
  program.WriteScripts("script=Back\r\nCOPY C:\\OUT\\*.* C:\\OUT\r\n");

  for (const char* option : {"source=", "dest="}) {
    SCOPED_TRACE(option);
    ConsoleRun run =
        program.Run({option + std::string("C:") + Repeated("\\b", 20000), "Autoexec=Back"});
    // Success and a reported error both pass here; only a crash fails.
    EXPECT_LT(run.status, 128) << "ended by a signal";
  }
}

TEST_F(DeepPathsTest, ATreeDeeperThanAPathCanNameIsCopiedAsFarAsItCanBe) {
  // 2100 levels of "a/" take 4200 bytes, so the deepest directories cannot be named in one path
  // even before the root is added.
  tree.MakeDeepChain("c/T", 2100);
  program.WriteScripts("script=Deep\r\nSUBDIRS=Y\r\nCOPY C:\\T\\*.* C:\\OUT\r\n");

  ConsoleRun run = program.Run({"Autoexec=Deep"});

  EXPECT_LT(run.status, 128) << "ended by a signal";
  EXPECT_EQ(tree.Read("c/OUT/a/F.TXT"), "x");
  // 500 levels are only 1000 bytes, well within the limit, so this file must arrive whatever
  // happens further down.
  EXPECT_EQ(tree.Read("c/OUT/" + Repeated("a/", 500) + "F.TXT"), "x");
  // Stopping at the limit may or may not count as failure, but a failure must be reported as the
  // path error.
  if (run.status != 0) {
    EXPECT_NE(run.error.find("Invalid filename or file-specification"), std::string::npos)
        << run.error.substr(0, 2000);
  }
}

}  // namespace
}  // namespace mivex::testing
