// A nightly backup of a home directory by the built program in console mode, run as
// root from one loop-mounted ext4 to another, judged by what rsync -aHAXc finds
// different: owners, set-ID bits, ACLs and a default ACL, extended attributes, a large
// sparse disk image, directories with old times, symbolic links of every sort, a file
// with three names, and a pipe and a socket that are ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/console_run.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kImageLength = int64_t{1} << 30;

// One entry of the home directory: made by a shell command line run in the home (the
// entry's path is $1, the test's root $2), after its parents, in the order of the table.
struct Entry {
  const char* path;  // below home/user; "." for the home directory itself
  const char* make;  // nullptr: a socket, as a program that listened there leaves it
};

// The kinds of entry a backup carries. Directories' times are set last, deepest first,
// as nothing written into them may change them after.
const Entry kHome[] = {
    {".", "chown nobody:nogroup \"$1\" && chmod 0750 \"$1\""},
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
    // Links of every sort: relative, up and out of their directory, absolute to outside the
    // home, dangling, to a directory, and beside their target.
    {"dotfiles", "mkdir \"$1\""},
    {"dotfiles/profile", "echo 'umask 022' > \"$1\""},
    {"dotfiles/vimrc", "echo 'set number' > \"$1\""},
    {".profile", "ln -s dotfiles/profile \"$1\""},
    {".config", "mkdir \"$1\""},
    {".config/vimrc", "ln -s ../dotfiles/vimrc \"$1\""},
    {"secret", "ln -s \"$2/outside/SECRET\" \"$1\""},
    {"dangling", "ln -s no/such/thing \"$1\""},
    {"dots", "ln -s dotfiles \"$1\""},
    {"dotfiles/profile.link", "ln -s profile \"$1\""},
    // One photo under three names, two of them in another directory.
    {"photos", "mkdir \"$1\""},
    {"photos/a.jpg", "head -c 5000 /dev/urandom > \"$1\""},
    {"photos/a-copy.jpg", "ln photos/a.jpg \"$1\""},
    {"album", "mkdir \"$1\""},
    {"album/a.jpg", "ln photos/a.jpg \"$1\""},
    // What is never copied: a pipe and a socket.
    {"pipe", "mkfifo -m 0600 \"$1\""},
    {".config/sock", nullptr},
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
    tree.Write("outside/SECRET", "never read through a link");
    for (const Entry& entry : kHome) {
      if (entry.make == nullptr) {
        tree.Socket("home/user/" + std::string(entry.path));
        continue;
      }
      ASSERT_EQ(
          RunCommand("set -e; f() { " + std::string(entry.make) + "; }; cd '" +
                     tree.Path("home/user") + "' && f '" + entry.path + "' '" + tree.root() + "'"),
          "");
    }
    // The files' and links' times are older than the copy can make them by accident, the
    // home's last.
    ASSERT_EQ(RunCommand("cd '" + tree.Path("home/user") +
                         "' && find . \\( -type f -o -type l \\) ! -path ./archive/\\* -exec "
                         "touch -h -d 2024-05-06T07:08:10 {} + && touch -d 2024-06-01T00:00:00 "
                         ". .ssh bin team vm dotfiles .config photos album"),
              "");
    for (const char* dir : {"BACKUP", "MOVED"}) tree.MakeDir("backup/" + std::string(dir));
    program.WriteScripts(
        "script=Nightly\r\nSUBDIRS=Y\r\nCOPY C:\\USER\\*.* D:\\BACKUP\r\nSCRIPTEND\r\n"
        "script=Archive\r\nSUBDIRS=Y\r\nMOVE C:\\USER\\*.* D:\\MOVED\r\n");
  }

  // What rsync would change to make to the same as from: nothing, for a faithful copy.
  // The pipe and the socket are left out: the program ignores them.
  std::string Differences(const std::string& from, const std::string& to) {
    return CommandOutput("rsync -aHAXc -n -i --delete --exclude=/pipe --exclude=/.config/sock '" +
                         tree.Path(from) + "/' '" + tree.Path(to) + "/' 2>&1");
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
  const Lines ignored{"Ignoring:\tc:\\user\\pipe\t", "Ignoring:\tc:\\user\\.config\\sock\t"};
  // Every name that is neither a directory nor a pipe or socket is copied, each of a
  // file's names and each link too.
  const std::string copied = CommandOutput("cd '" + tree.Path("home/user") +
                                           "' && find . ! -type d ! -type p ! -type s | wc -l");
  ConsoleRun first = Run("Nightly", "FIRST.LOG");
  EXPECT_EQ(first.status, 0) << first.error;
  const std::string firstLog = tree.Read("logs/FIRST.LOG");
  EXPECT_EQ(LogLinesOf(firstLog, "Not kept:"), Lines{}) << firstLog;
  EXPECT_EQ(LogLinesOf(firstLog, "Ignoring:"), ignored) << firstLog;
  EXPECT_EQ(std::to_string(LogLinesOf(firstLog, "Copying:").size()), copied) << firstLog;
  EXPECT_TRUE(first.error.starts_with("Summary: copied " + copied +
                                      ", skipped 0, ignored 2, deleted 0, errors 0"))
      << first.error;
  EXPECT_EQ(Differences("home/user", "backup/BACKUP"), "");
  struct stat image {};
  ASSERT_EQ(stat(tree.Path("backup/BACKUP/vm/disk.img").c_str(), &image), 0);
  EXPECT_EQ(image.st_size, kImageLength);
  EXPECT_LE(image.st_blocks * 512, 64 * 1024) << "the holes were written";

  // Nothing is copied again, and nothing of the copy is changed.
  ConsoleRun second = Run("Nightly", "SECOND.LOG");
  EXPECT_EQ(second.status, 0) << second.error;
  const std::string secondLog = tree.Read("logs/SECOND.LOG");
  // Beside the log's frame and the directories it reads, only skipped and ignored names.
  std::set<std::string> verbs;
  for (const std::string& line : CrLfLines(secondLog)) {
    if (!line.empty()) verbs.insert(line.substr(0, line.find('\t')));
  }
  EXPECT_EQ(verbs,
            (std::set<std::string>{"Log started:", "Log file:", "Script file:", "Executing script:",
                                   "Reading:", "Skipping:", "Ignoring:", "Log stopped:"}))
      << secondLog;
  EXPECT_EQ(std::to_string(LogLinesOf(secondLog, "Skipping:").size()), copied) << secondLog;
  EXPECT_EQ(LogLinesOf(secondLog, "Ignoring:"), ignored) << secondLog;
  EXPECT_TRUE(second.error.starts_with("Summary: copied 0, skipped " + copied +
                                       ", ignored 2, deleted 0, errors 0"))
      << second.error;
  EXPECT_EQ(Differences("home/user", "backup/BACKUP"), "");

  // The move is compared with a copy that rsync made of the home before it; only what
  // was ignored stays, with the directory that holds it, and no link was followed.
  ASSERT_EQ(RunCommand("rsync -aHAXS '" + tree.Path("home/user") + "/' '" +
                       tree.Path("backup/BEFORE") + "/'"),
            "");
  ConsoleRun move = Run("Archive", "MOVE.LOG");
  EXPECT_EQ(move.status, 0) << move.error << tree.Read("logs/MOVE.LOG");
  EXPECT_EQ(tree.List("home/user"), (Lines{".config", ".config/sock", "pipe"}));
  EXPECT_EQ(Differences("backup/BEFORE", "backup/MOVED"), "");
  EXPECT_EQ(tree.Read("outside/SECRET"), "never read through a link");
  ASSERT_EQ(stat(tree.Path("backup/MOVED/vm/disk.img").c_str(), &image), 0);
  EXPECT_LE(image.st_blocks * 512, 64 * 1024);
}

}  // namespace
}  // namespace mivex::testing
