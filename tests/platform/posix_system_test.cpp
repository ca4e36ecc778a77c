#include "platform/posix/process/posix_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

class PosixSystemTest : public ::testing::Test {
 protected:
  PosixSystemTest() {
    tree.MakeDir("c/bin");
    tree.MakeDir("run");
    setenv("XDG_RUNTIME_DIR", tree.Path("run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree.Path("c/config").c_str(), 1);
    setenv("XDG_STATE_HOME", tree.Path("state").c_str(), 1);
    table = DriveTable::FromText(("C=" + tree.Path("c")).c_str());
  }
  testing::TempTree tree;
  DriveTable table;
};

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"notepad", {"notepad"}},
      {"  editor   a.txt  b.txt ", {"editor", "a.txt", "b.txt"}},
      {"\"C:\\My Tools\\x\" -a \"two words\"", {"C:\\My Tools\\x", "-a", "two words"}},
      {"ab\"c d\"e f", {"abc de", "f"}},
      {"prog \"\"", {"prog", ""}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(PosixSystemTest, PlacesInThePathModel) {
  auto system = MakePosixSystem(table, tree.Path("c/bin/mivex"));
  EXPECT_EQ(system->ExecutableDirectory(), "C:\\bin");
  EXPECT_EQ(system->ProgramDirectory(), "C:\\bin");
  EXPECT_EQ(system->WindowsDirectory(), "C:\\config\\mivex");
  EXPECT_TRUE(tree.Exists("c/config/mivex"));
  EXPECT_EQ(system->DateSeparator(), '/');
  EXPECT_EQ(system->TimeSeparator(), ':');

  // Where the program's directory cannot be written, the per-user state directory.
  auto elsewhere = MakePosixSystem(table, tree.Path("gone/mivex"));
  EXPECT_EQ(elsewhere->ExecutableDirectory(), tree.Path("gone"));
  EXPECT_EQ(elsewhere->ProgramDirectory(), tree.Path("state/mivex"));
  EXPECT_TRUE(tree.Exists("state/mivex"));
}

TEST_F(PosixSystemTest, CurrentDirectory) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  auto system = MakePosixSystem(table, tree.Path("c/bin/mivex"));
  ASSERT_EQ(chdir(tree.Path("c/bin").c_str()), 0);
  EXPECT_EQ(system->CurrentDirectory(), "C:\\bin");
  ASSERT_EQ(chdir(tree.root().c_str()), 0);
  EXPECT_EQ(system->CurrentDirectory(), "C:\\");  // no drive covers it
  ASSERT_EQ(chdir(saved), 0);
}

// Whether a fresh instance in another process could take the lock.
bool ChildGetsLock(const DriveTable& table) {
  pid_t child = fork();
  if (child == 0) {
    auto system = MakePosixSystem(table, "/nowhere/mivex");
    std::string problem;
    _exit(system->AcquireInstanceLock(&problem) == System::InstanceLock::kTaken ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixSystemTest, OneInstanceAtATime) {
  {
    auto first = MakePosixSystem(table, "/nowhere/mivex");
    std::string problem;
    ASSERT_EQ(first->AcquireInstanceLock(&problem), System::InstanceLock::kTaken);
    // asking again keeps it
    EXPECT_EQ(first->AcquireInstanceLock(&problem), System::InstanceLock::kTaken);
    EXPECT_TRUE(tree.Exists("run/mivex.lock"));
    EXPECT_FALSE(ChildGetsLock(table));
  }
  EXPECT_TRUE(ChildGetsLock(table));  // released with its holder
}

// A lock that cannot be made says where and why, instead of letting the run go on as if
// it were alone.
TEST_F(PosixSystemTest, ALockThatCannotBeMadeIsUnavailable) {
  tree.MakeDir("run/mivex.lock");  // a directory where the lock file belongs
  auto system = MakePosixSystem(table, "/nowhere/mivex");
  std::string problem;
  EXPECT_EQ(system->AcquireInstanceLock(&problem), System::InstanceLock::kUnavailable);
  EXPECT_NE(problem.find("run/mivex.lock: "), std::string::npos) << problem;
}

// Without a runtime directory the lock goes to /tmp/mivex-UID, made private and taken
// only when it is a directory of the user's own; one that another user made first (or a
// link) is left alone and the user's state directory serves, so no one else can stop
// or redirect the user's runs.
TEST_F(PosixSystemTest, TheLockFallbackDirectoryIsTheUsersOwnOrNotUsed) {
  if (geteuid() != 0) FAIL() << "the directories of other users need root to make";
  constexpr uid_t kUser = 12345, kOther = 65534;
  const std::string own = "tmp/mivex-" + std::to_string(kUser);
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* lockIn;  // where the lock file must be
    mode_t mode;         // of own afterwards, 0 when it must not be a directory of ours
  } cases[] = {
      {"missing", [] {}, "tmp/mivex-12345", 0700},
      {"ours but open to all",
       [&] {
         tree.MakeDir(own);
         ASSERT_EQ(chown(tree.Path(own).c_str(), kUser, kUser), 0);
         ASSERT_EQ(chmod(tree.Path(own).c_str(), 0777), 0);
       },
       "tmp/mivex-12345", 0700},
      {"made first by another user",
       [&] {
         tree.MakeDir(own);
         ASSERT_EQ(chown(tree.Path(own).c_str(), kOther, kOther), 0);
         ASSERT_EQ(chmod(tree.Path(own).c_str(), 0777), 0);
       },
       "tmp/state12345/mivex", 0},
      {"a link to a directory of ours",
       [&] {
         tree.MakeDir("tmp/elsewhere");
         ASSERT_EQ(chown(tree.Path("tmp/elsewhere").c_str(), kUser, kUser), 0);
         ASSERT_EQ(symlink("/tmp/elsewhere", tree.Path(own).c_str()), 0);
         ASSERT_EQ(lchown(tree.Path(own).c_str(), kOther, kOther), 0);
       },
       "tmp/state12345/mivex", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tree.Path("tmp"));
    tree.MakeDir("tmp");
    ASSERT_EQ(chmod(tree.Path("tmp").c_str(), 01777), 0);
    tree.MakeDir("tmp/state12345");  // seen as /tmp/state12345 by the child
    ASSERT_EQ(chown(tree.Path("tmp/state12345").c_str(), kUser, kUser), 0);
    c.prepare();
    pid_t child = fork();
    if (child == 0) {
      // The tree's tmp stands in for /tmp, in a mount namespace of the child's own.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
          mount(tree.Path("tmp").c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) {
        _exit(3);
      }
      unsetenv("XDG_RUNTIME_DIR");
      setenv("XDG_STATE_HOME", "/tmp/state12345", 1);
      if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(2);
      auto system = MakePosixSystem(table, "/nowhere/mivex");
      std::string problem;
      _exit(system->AcquireInstanceLock(&problem) == System::InstanceLock::kTaken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat lock;
    ASSERT_EQ(lstat(tree.Path(std::string(c.lockIn) + "/mivex.lock").c_str(), &lock), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_uid, kUser);
    struct stat directory;
    ASSERT_EQ(lstat(tree.Path(own).c_str(), &directory), 0);
    if (c.mode != 0) {
      EXPECT_TRUE(S_ISDIR(directory.st_mode));
      EXPECT_EQ(directory.st_mode & 07777, c.mode);
      EXPECT_EQ(directory.st_uid, kUser);
    } else {
      EXPECT_NE(directory.st_uid, kUser);  // left as it was: another user's
      EXPECT_FALSE(tree.Exists(own + "/mivex.lock"));
      EXPECT_FALSE(tree.Exists("tmp/elsewhere/mivex.lock"));
    }
  }
}

TEST_F(PosixSystemTest, StartsProgramsDetachedWithoutAShell) {
  const std::string fifo = tree.Path("answer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tree.Write("c/Probe.sh",
             "#!/bin/sh\n"
             "echo \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)"
             " $(cut -d' ' -f6 /proc/$$/stat) $$ [$1] [$2]\" > \"$3\"\n");
  ASSERT_EQ(chmod(tree.Path("c/Probe.sh").c_str(), 0755), 0);
  auto system = MakePosixSystem(table, tree.Path("c/bin/mivex"));
  // The program is named in the path model, in any case; "$HOME" reaches it unexpanded.
  ASSERT_EQ(system->StartProgram("C:\\PROBE.SH \"two words\" $HOME " + fifo, 1), ERR_NONE);
  FILE* answer = fopen(fifo.c_str(), "r");
  ASSERT_NE(answer, nullptr);
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, answer), nullptr);
  fclose(answer);
  char input[256] = {}, output[256] = {}, error[256] = {};
  long session = 0, pid = 0;
  ASSERT_EQ(sscanf(line, "%255s %255s %255s %ld %ld", input, output, error, &session, &pid), 5)
      << line;
  // None of our standard streams: a caller reading our output does not wait for it.
  EXPECT_STREQ(input, "/dev/null");
  EXPECT_STREQ(output, "/dev/null");
  EXPECT_STREQ(error, "/dev/null");
  EXPECT_EQ(session, pid);  // a session of its own
  EXPECT_NE(std::string(line).find("[two words] [$HOME]"), std::string::npos) << line;

  EXPECT_EQ(system->StartProgram("/no/such/program", 1), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(system->StartProgram("C:\\NOSUCH.EXE", 1), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(system->StartProgram("   ", 1), ERR_BAD_FILE_NAME);
}

}  // namespace
}  // namespace mivex
