// The built program run as root with its log or scripts file where another user could
// redirect them: it refuses them and says where and why, and writes nothing there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

TEST_F(HostilePlacesTest, ALogInADirectoryOthersMayWriteIsRefusedWithWhy) {
  tree.MakeDir("shared");
  ASSERT_EQ(chmod(tree.Path("shared").c_str(), 0777), 0);
  const std::string log = tree.Path("shared/run.log");

  ConsoleRun run = program.Run({"Log=y", "LogFile=" + log, "Autoexec=Back"});

  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.error.find("Error writing log to " + log + "\nThe log is not opened: it is a link"),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("not sticky"), std::string::npos) << run.error;
  EXPECT_FALSE(tree.Exists("shared/run.log"));
  EXPECT_EQ(tree.Read("c/OUT/A.TXT"), "alpha");  // the work itself goes on
}

TEST_F(HostilePlacesTest, AScriptsFileInADirectoryOfAnotherUserIsNotRead) {
  ASSERT_EQ(chown(tree.Path("config/mivex").c_str(), 65534, 65534), 0);

  ConsoleRun run = program.Run({"Autoexec=Back"});

  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.error.find("Scripts file " + tree.Path("config/mivex/MIVEXWIN.INI") +
                           " is not used:\nit is a link, or its directory may be changed by"),
            std::string::npos)
      << run.error;
  EXPECT_FALSE(tree.Exists("c/OUT/A.TXT"));
}

}  // namespace
}  // namespace mivex::testing
