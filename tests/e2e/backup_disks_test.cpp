// Nightly backups run by the built program in console mode onto real disks: a loop-mounted
// ext4 that keeps whole seconds, and a tmpfs; a home directory with its dot files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/console_run.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

// Drive C is a plain directory of the temp tree and drive D the loop-mounted disk, so the copies
// and the move here cross from one file system to another.
class BackupDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    ASSERT_TRUE(disk.mounted()) << disk.error();
  }

  TempTree tree;
  // Members are built in this order and destroyed in reverse: the disk needs the tree's path to
  // mount on, and is gone before the tree is.
  ScratchDisk disk{DiskKind::kExt4WholeSeconds, tree.Path("usb")};
  ConsoleProgram program{tree, "C=" + tree.Path("c") + ";D=" + tree.Path("usb")};
};

TEST_F(BackupDisksTest, ASecondRunToADiskThatKeepsWholeSecondsOnlySkips) {
  constexpr int kFiles = 50;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "c/DATA/" + std::string(i % 5 == 0 ? "SUB/" : "") + "F" + std::to_string(i);
    tree.Write(name, std::string(i + 1, 'x'));
    // Each time has a fraction that the disk drops: F0 gets 1 ns, F49 gets 979'999'952 ns, still
    // below a full second. An exact comparison would find every source newer than its copy.
    tree.SetTime(name, 1'700'000'000 + i, 1 + i * 19'999'999);
  }
  tree.MakeDir("usb/BACKUP");
  program.WriteScripts("script=Nightly\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* D:\\BACKUP\r\n");

  ConsoleRun first = program.Run({"Log=y", "LogFile=C:\\FIRST.LOG", "Autoexec=\"Nightly\""});
  ConsoleRun second = program.Run({"Log=y", "LogFile=C:\\SECOND.LOG", "Autoexec=\"Nightly\""});

  EXPECT_EQ(first.status, 0) << first.error;
  EXPECT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(LogLinesOf(tree.Read("c/FIRST.LOG"), "Copying:").size(), size_t{kFiles});
  const std::string log = tree.Read("c/SECOND.LOG");
  EXPECT_EQ(LogLinesOf(log, "Copying:"), Lines{}) << log;
  EXPECT_EQ(LogLinesOf(log, "Skipping:").size(), size_t{kFiles}) << log;
  // F45 is in SUB as 45 divides by 5. Its source time ends in .899999956, so 045 shows the
  // fraction cut off; rounding would give 046.
  EXPECT_EQ(tree.MTime("usb/BACKUP/SUB/F45"), 1'700'000'045);

  // A source changed a second later is copied all the same.
  tree.Write("c/DATA/F7", "changed", 1'700'000'008);
  ConsoleRun third = program.Run({"Log=y", "LogFile=C:\\THIRD.LOG", "Autoexec=\"Nightly\""});
  EXPECT_EQ(third.status, 0) << third.error;
  // F7 moves from second 007 to 008 and shrinks from 8 bytes to 7. Comparing the whole list also
  // proves that the other 49 files are not copied again.
  EXPECT_EQ(LogLinesOf(tree.Read("c/THIRD.LOG"), "Copying:"),
            Lines{"Copying:\tc:\\DATA\\F7\td:\\BACKUP\\F7"});
  EXPECT_EQ(tree.Read("usb/BACKUP/F7"), "changed");
}

TEST_F(BackupDisksTest, AHomeDirectoryMovesWholeWithItsDotFilesAndTheirModesUnderAStrictUmask) {
  struct Entry {
    const char* path;
    mode_t mode;
  } entries[] = {
      {".bashrc", 0644},     {".ssh/id_ed25519", 0600},
      {".ssh/config", 0644}, {".config/app/app.ini", 0664},
      {".git/HEAD", 0644},   {"bin/backup.sh", 0755},
      {"notes.txt", 0644},
  };
  for (const Entry& entry : entries) {
    // Each file holds its own path, so a copy that landed under the wrong name fails the content
    // check below.
    tree.Write(std::string("c/home/user/") + entry.path, entry.path);
    ASSERT_EQ(chmod(tree.Path(std::string("c/home/user/") + entry.path).c_str(), entry.mode), 0);
  }
  const Entry directories[] = {
      {".ssh", 0700}, {".config", 0755}, {".config/app", 0775}, {"bin", 0750}};
  // .git is not in this list, so its mode is not checked.
  for (const Entry& directory : directories) {
    ASSERT_EQ(
        chmod(tree.Path(std::string("c/home/user/") + directory.path).c_str(), directory.mode), 0);
  }
  // What a killed run of ours left: never listed, so neither copied nor deleted.
  tree.Write("c/home/user/.mivex-partial~notes.txt", "half");
  tree.MakeDir("usb/HOME");
  program.WriteScripts("script=Home\r\nSUBDIRS=Y\r\nMOVE C:\\HOME\\USER\\*.* D:\\HOME\r\n");

  // Under umask 077 a newly created 0644 file would come out as 0600 and a 0755 one as 0700, so
  // the modes must be set on the copies explicitly.
  ConsoleRun run = program.Run({"Log=y", "LogFile=C:\\HOME.LOG", "Autoexec=\"Home\""}, 077);

  EXPECT_EQ(run.status, 0) << run.error;
  for (const Entry& entry : entries) {
    const std::string copy = std::string("usb/HOME/") + entry.path;
    ASSERT_TRUE(tree.Exists(copy)) << copy;
    EXPECT_EQ(tree.Read(copy), entry.path);
    struct stat status;
    ASSERT_EQ(stat(tree.Path(copy).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, entry.mode) << copy;
  }
  for (const Entry& directory : directories) {
    struct stat status;
    ASSERT_EQ(stat(tree.Path(std::string("usb/HOME/") + directory.path).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, directory.mode) << directory.path;
  }
  // The emptied directories must go too; the leftover file is all that remains.
  EXPECT_EQ(tree.List("c/home/user"), Lines{".mivex-partial~notes.txt"});
  EXPECT_FALSE(tree.Exists("usb/HOME/.mivex-partial~notes.txt"));
  const std::string log = tree.Read("c/HOME.LOG");
  // The script says C:\HOME\USER, but the row shows the source directories in the case they have
  // on disk.
  EXPECT_NE(log.find("Copying:\tc:\\home\\user\\.ssh\\id_ed25519\td:\\HOME\\.ssh\\id_ed25519\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Removing:\tc:\\home\\user\\.config\\app"), std::string::npos) << log;
  EXPECT_EQ(LogLinesOf(log, "Copying:").size(), std::size(entries));
}

}  // namespace
}  // namespace mivex::testing
