// Where the program finds its help file and keeps its log, for a build, an installed
// tree (wherever it was unpacked) and a program in a system directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/program.h"
#include "core/start_up.h"
#include "platform/posix/process/posix_system.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

struct Places {
  std::string help;
  std::string log;
};

// Starts a program whose executable is at executable (a host path) and returns the
// places it settled on.
Places StartFrom(TestProgram& t, const std::string& executable) {
  t.program.reset();
  t.system = MakePosixSystem(t.drives, executable);
  t.program = std::make_unique<Program>(t.fs, *t.system, t.ui);
  StartUp(t.p());
  return {t.state().helpFilePath, t.state().logFilePath};
}

class ProgramPlaces : public ::testing::Test {
 protected:
  ProgramPlaces() {
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
    setenv("HOME", t.tree.Path("c/home").c_str(), 1);
    setenv("XDG_STATE_HOME", t.tree.Path("c/state").c_str(), 1);
  }
  ~ProgramPlaces() override {
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", savedHome_.c_str(), 1);
  }
  TestProgram t;

 private:
  std::string savedHome_ = "/";
};

TEST_F(ProgramPlaces, ABuildKeepsBothBesideTheExecutable) {
  t.tree.Write("c/build/MIVEXWIN.HLP", "<p>guide</p>");

  Places places = StartFrom(t, t.tree.Path("c/build/mivex"));

  EXPECT_EQ(places.help, "C:\\build\\MIVEXWIN.HLP");
  EXPECT_EQ(places.log, "C:\\build\\MIVEXWIN.LOG");
}

TEST_F(ProgramPlaces, AnInstalledTreeReadsItsDataDirectoryAndLogsInTheStateDirectory) {
  t.tree.Write("c/root/usr/share/mivex/MIVEXWIN.HLP", "<p>guide</p>");

  Places places = StartFrom(t, t.tree.Path("c/root/usr/bin/mivex"));

  EXPECT_EQ(places.help, "C:\\root\\usr\\share\\mivex\\MIVEXWIN.HLP");
  EXPECT_EQ(places.log, "C:\\state\\mivex\\MIVEXWIN.LOG");
  EXPECT_TRUE(t.tree.Exists("c/state/mivex"));
  EXPECT_FALSE(t.tree.Exists("c/root/usr/bin/MIVEXWIN.LOG"));
}

TEST_F(ProgramPlaces, WithoutXdgStateHomeTheLogIsInTheHomesStateDirectory) {
  unsetenv("XDG_STATE_HOME");
  t.tree.MakeDir("c/home");
  t.tree.Write("c/opt/share/mivex/MIVEXWIN.HLP", "<p>guide</p>");

  Places places = StartFrom(t, t.tree.Path("c/opt/bin/mivex"));

  EXPECT_EQ(places.log, "C:\\home\\.local\\state\\mivex\\MIVEXWIN.LOG");
}

// Root may write /usr/bin: the system directory alone decides, not the access check.
TEST_F(ProgramPlaces, ASystemDirectoryNeverGetsTheLog) {
  Places places = StartFrom(t, "/usr/bin/mivex");

  EXPECT_EQ(places.help, "/usr/share/mivex/MIVEXWIN.HLP");
  EXPECT_EQ(places.log, "C:\\state\\mivex\\MIVEXWIN.LOG");
}

}  // namespace
}  // namespace mivex
