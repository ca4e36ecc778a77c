// A nightly backup of a home directory by the built program in console mode, run as
// root from one loop-mounted ext4 to another, judged by what rsync -aHAXc finds
// different: owners, set-ID bits, ACLs and a default ACL, extended attributes, a large
// sparse disk image, and directories with old times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/console_run.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kImageLength = int64_t{1} << 30;

Lines LinesOf(const std::string& log, const std::string& verb) {
  Lines found;
  for (const std::string& line : CrLfLines(log)) {
    if (line.starts_with(verb + "\t")) found.push_back(line);
  }
  return found;
}

// One entry of the home directory: made by a shell command line run in its directory
// (the name is $1), after its parents, in the order of the table.
struct Entry {
  const char* path;  // below home/user; "" for the home directory itself
  const char* make;
};

// The kinds of entry a backup carries. Directories' times are set last, deepest first,
// as nothing written into them may change them after.
const Entry kHome[] = {
    {"", "chown nobody:nogroup \"$1\" && chmod 0750 \"$1\""},
    {".bashrc", "echo 'export EDITOR=vi' > \"$1\" && chown nobody:nogroup \"$1\""},
    {".ssh", "mkdir -m 0700 \"$1\" && chown nobody:nogroup \"$1\""},
    {".ssh/id_ed25519", "echo key > \"$1\" && chmod 0600 \"$1\" && chown nobody:nogroup \"$1\""},
    // Another user's program with both set-ID bits.
    {"bin", "mkdir \"$1\""},
    {"bin/tool", "echo '#!/bin/sh' > \"$1\" && chown daemon:daemon \"$1\" && chmod 06755 \"$1\""},
    // Shared by ACL: the group bits show the mask (rw), the group itself has only r.
    {"shared.txt", "echo plans > \"$1\" && chmod 0640 \"$1\" && setfacl -m u:daemon:rw \"$1\""},
    // A directory whose default ACL its new files inherit.
    {"team", "mkdir \"$1\" && setfacl -m u:daemon:rwx -m d:u:daemon:rwx \"$1\""},
    {"team/minutes.txt", "echo minutes > \"$1\""},
    {"tagged.txt",
     "echo tagged > \"$1\" && setfattr -n user.colour -v blue \"$1\" && "
     "setfattr -n user.xdg.origin.url -v https://example.org/ \"$1\""},
    // A virtual machine's disk: 1 GiB long, 4 KiB of data.
    {"vm", "mkdir \"$1\""},
    {"vm/disk.img",
     "truncate -s 1G \"$1\" && "
     "dd if=/dev/urandom of=\"$1\" bs=4096 count=1 seek=1000 conv=notrunc status=none"},
    {"archive/2019/jan", "mkdir -p \"$1\""},
    {"archive/2019/jan/notes.txt", "echo january > \"$1\" && touch -d 2019-01-31T12:00:00 \"$1\""},
    {"archive/2019/jan", "touch -d 2019-02-01T08:00:00 \"$1\""},
    {"archive/2019", "touch -d 2019-12-31T23:59:58 \"$1\""},
    {"archive", "touch -d 2020-01-02T03:04:06 \"$1\""},
};

class BackupFidelityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    ASSERT_EQ(geteuid(), 0u) << "a backup of other users' files runs as root";
    ASSERT_TRUE(home.mounted()) << home.error();
    ASSERT_TRUE(backup.mounted()) << backup.error();
    tree.MakeDir("home/user");
    tree.MakeDir("logs");
    for (const Entry& entry : kHome) {
      const std::string path = tree.Path("home/user/" + std::string(entry.path));
      ASSERT_EQ(RunCommand("set -e; f() { " + std::string(entry.make) + "; }; f '" + path + "'"),
                "");
    }
    // The files' times are older than the copy can make them by accident, the home's last.
    ASSERT_EQ(RunCommand("cd '" + tree.Path("home/user") +
                         "' && find . -type f ! -path ./archive/\\* -exec touch -h -d "
                         "2024-05-06T07:08:10 {} + && touch -d 2024-06-01T00:00:00 . .ssh bin "
                         "team vm"),
              "");
    for (const char* dir : {"BACKUP", "MOVED"}) tree.MakeDir("backup/" + std::string(dir));
    program.WriteScripts(
        "script=Nightly\r\nSUBDIRS=Y\r\nCOPY C:\\USER\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n"
        "script=Archive\r\nSUBDIRS=Y\r\nMOVE C:\\USER\\*.* D:\\MOVED\r\n");
  }

  // What rsync would change to make to the same as from: nothing, for a faithful copy.
  std::string Differences(const std::string& from, const std::string& to) {
    return CommandOutput("rsync -aHAXc -n -i --delete '" + tree.Path(from) + "/' '" +
                         tree.Path(to) + "/' 2>&1");
  }

  ConsoleRun Run(const std::string& script, const std::string& log) {
    return program.Run({"Log=y", "LogFile=L:\\" + log, "Autoexec=\"" + script + "\""});
  }

  TempTree tree;
  ScratchDisk home{DiskKind::kExt4WholeSeconds, tree.Path("home"), 64 * 1024};
  ScratchDisk backup{DiskKind::kExt4WholeSeconds, tree.Path("backup"), 64 * 1024};
  ConsoleProgram program{
      tree, "C=" + tree.Path("home") + ";D=" + tree.Path("backup") + ";L=" + tree.Path("logs")};
};

TEST_F(BackupFidelityTest, ACopyAndThenAMoveOfAHomeDirectoryLeaveNothingForRsyncToDo) {
  ConsoleRun first = Run("Nightly", "FIRST.LOG");
  EXPECT_EQ(first.status, 0) << first.error;
  const std::string firstLog = tree.Read("logs/FIRST.LOG");
  EXPECT_EQ(LinesOf(firstLog, "Not kept:"), Lines{}) << firstLog;
  EXPECT_EQ(Differences("home/user", "backup/BACKUP"), "");
  struct stat image {};
  ASSERT_EQ(stat(tree.Path("backup/BACKUP/vm/disk.img").c_str(), &image), 0);
  EXPECT_EQ(image.st_size, kImageLength);
  EXPECT_LE(image.st_blocks * 512, 64 * 1024) << "the holes were written";

  // Nothing is copied again, and nothing of the copy is changed.
  ConsoleRun second = Run("Nightly", "SECOND.LOG");
  EXPECT_EQ(second.status, 0) << second.error;
  const std::string secondLog = tree.Read("logs/SECOND.LOG");
  EXPECT_EQ(LinesOf(secondLog, "Copying:"), Lines{}) << secondLog;
  EXPECT_EQ(LinesOf(secondLog, "Skipping:").size(), LinesOf(firstLog, "Copying:").size());
  EXPECT_EQ(Differences("home/user", "backup/BACKUP"), "");

  // The move's destination is the copy's twin; the home is left empty.
  ConsoleRun move = Run("Archive", "MOVE.LOG");
  EXPECT_EQ(move.status, 0) << move.error << tree.Read("logs/MOVE.LOG");
  EXPECT_EQ(tree.List("home/user"), Lines{});
  EXPECT_EQ(Differences("backup/BACKUP", "backup/MOVED"), "");
  ASSERT_EQ(stat(tree.Path("backup/MOVED/vm/disk.img").c_str(), &image), 0);
  EXPECT_LE(image.st_blocks * 512, 64 * 1024);
}

}  // namespace
}  // namespace mivex::testing
