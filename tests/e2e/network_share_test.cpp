// A network share as the backup disk: a real OpenSSH server started on the loopback
// address for the test, its directory mounted with sshfs and mapped to a drive letter,
// and the built program run against it in console mode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "tests/support/console_run.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"
#include "tests/support/write_trace.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

// A port nobody listens on now, for the server to take.
int FreePort() {
  // The port field stays zero, so the kernel picks an unused port at the bind, and getsockname
  // reads back which one. Closing the probe gives the port up again, so the number is only a
  // likely candidate: SetUp has to cope with losing it.
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(probe);
    return -1;
  }
  close(probe);
  return ntohs(address.sin_port);
}

// Connects and hangs up without speaking SSH. It proves only that something on the loopback
// address answers at the port, so SetUp calls it after the server's log has confirmed that the
// listener is ours.
bool Accepts(int port) {
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(client);
  return connected;
}

// SetUp brings up the server and then the client that mounts its directory. TearDown works
// backwards: mount, client, server. Both process IDs are -1 while there is no such child, and
// every kill depends on that. The tests prepare and check files under "server", the real
// directory, while the program reaches them under "share", through the mount.
class NetworkShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure anywhere in SetUp skips the test body but not TearDown, which must therefore
    // cope with a half-built fixture.
    ASSERT_NE(Binary(), "") << "MIVEX_BINARY is not set";
    for (const char* dir : {"ssh", "server", "share"}) tree.MakeDir(dir);
    const std::string ssh = tree.Path("ssh");
    // The empty passphrases keep ssh-keygen and the later login from asking anything. The user's
    // public key becomes the whole authorized_keys file, so this one key opens the server.
    ASSERT_EQ(RunCommand("ssh-keygen -q -t ed25519 -N '' -f '" + ssh + "/host_key' && " +
                         "ssh-keygen -q -t ed25519 -N '' -f '" + ssh + "/user_key' && " + "cp '" +
                         ssh + "/user_key.pub' '" + ssh + "/authorized_keys'"),
              "");
    // A free port may be taken by another test's server between the probe and the bind:
    // the server counts as up only once its own log says it listens, else another port.
    struct timespec pause = {0, 20'000'000};
    // The first pass always enters, since server_ is still -1. Each attempt takes a new port,
    // rewrites the configuration and starts a server with an emptied log.
    for (int attempt = 0; attempt < 5 && !ServerListening(); ++attempt) {
      // A server that runs but did not report its port in time must go before server_ is
      // overwritten, or nobody would stop it. If it has already ended, this does nothing.
      StopServer();
      port_ = FreePort();
      ASSERT_GT(port_, 0);
      // Passwords are off, which leaves the key just made. StrictModes is off because sshd would
      // otherwise judge the owner and modes of the directories above authorized_keys, which here
      // lie in a temporary tree. With internal-sftp no separate sftp-server program has to be
      // found.
      tree.Write("ssh/sshd_config",
                 "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " + ssh +
                     "/host_key\nAuthorizedKeysFile " + ssh +
                     "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication "
                     "no\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\nPidFile " +
                     ssh + "/sshd.pid\nSubsystem sftp internal-sftp\n");
      // The server's privilege separation directory.
      mkdir("/run/sshd", 0755);
      // With -D the server does not detach, so the process ID kept here is its own and waitpid can
      // see it end. With -e it logs to its standard error, which Start sends to the file that
      // ServerListening reads. sshd insists on being started by an absolute path.
      server_ =
          Start({"/usr/sbin/sshd", "-D", "-e", "-f", ssh + "/sshd_config"}, ssh + "/sshd.log");
      ASSERT_GT(server_, 0);
      // Up to 500 pauses of 20 ms, about ten seconds. A server that could not bind its port exits
      // early, and ServerRuns then ends the wait at once so that the next attempt can begin.
      for (int tries = 0; tries < 500 && !ServerListening() && ServerRuns(); ++tries) {
        nanosleep(&pause, nullptr);
      }
    }
    ASSERT_TRUE(ServerListening()) << tree.Read("ssh/sshd.log");
    ASSERT_TRUE(Accepts(port_)) << tree.Read("ssh/sshd.log");

    // The login is for the user running the test, so files made through the share belong to that
    // same user and the test can read them back directly.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // In the foreground, so that the test owns the client and can cut the connection.
    client_ = Start(
        {"sshfs", "-f", "-p", std::to_string(port_), "-o",
         "IdentityFile=" + ssh +
             "/user_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
             "BatchMode=yes",
         std::string(user->pw_name) + "@127.0.0.1:" + tree.Path("server"), tree.Path("share")},
        ssh + "/sshfs.log");
    ASSERT_GT(client_, 0);
    // sshfs in the foreground gives no sign when the mount is ready, so it is polled, again for
    // about ten seconds at most.
    for (int tries = 0; tries < 500 && !Mounted(); ++tries) nanosleep(&pause, nullptr);
    ASSERT_TRUE(Mounted()) << tree.Read("ssh/sshfs.log") << tree.Read("ssh/sshd.log");
  }

  void TearDown() override {
    // The lazy unmount works even when the mount is busy or its client is dead, as after
    // CutConnection. The result is ignored because SetUp may have failed before anything was
    // mounted.
    umount2(tree.Path("share").c_str(), MNT_DETACH);
    for (pid_t child : {client_, server_}) {
      // The test for -1 matters: kill(-1, SIGTERM) would signal every process this user may
      // signal.
      if (child <= 0) continue;
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }

  // The full stop after the port is part of the match: without it, port 4022 would also be found
  // in a line about port 40221. The log may not exist yet, because the child creates it only after
  // the fork.
  bool ServerListening() {
    return server_ > 0 && tree.Exists("ssh/sshd.log") &&
           tree.Read("ssh/sshd.log")
                   .find("Server listening on 127.0.0.1 port " + std::to_string(port_) + ".") !=
               std::string::npos;
  }
  bool ServerRuns() {
    // WNOHANG makes this a poll. Once the ended child is reaped its ID may be given to another
    // process, so server_ is cleared in the same step and nothing signals it later.
    if (server_ > 0 && waitpid(server_, nullptr, WNOHANG) == server_) server_ = -1;  // it ended
    return server_ > 0;
  }
  void StopServer() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // Starts a program of the test, its output to log; its process id.
  static pid_t Start(std::vector<std::string> argv, const std::string& log) {
    // The pointers lead into argv, which is this function's own copy and outlives the fork. The
    // list is finished before the fork, and execvp needs the null pointer at its end.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // Truncating gives every attempt an empty log, so a line from an earlier server cannot be
      // taken for the new one's.
      int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (output < 0) _exit(120);
      dup2(output, 1);
      dup2(output, 2);
      execvp(args[0], args.data());
      // Reached only if execvp failed. _exit leaves without running the exit handlers or flushing
      // the buffers inherited from the test process.
      _exit(127);
    }
    return child;
  }

  // A mounted directory reports another device than the directory that holds it; before the mount
  // both are on the same one. A failed stat, as on a mount whose client is gone, counts as not
  // mounted.
  bool Mounted() {
    struct stat share, parent;
    return stat(tree.Path("share").c_str(), &share) == 0 &&
           stat(tree.root().c_str(), &parent) == 0 && share.st_dev != parent.st_dev;
  }

  // Ends the client as a dropped connection would: the mount stays, without a server.
  void CutConnection() {
    // SIGKILL, because on SIGTERM sshfs would unmount on its way out and leave a plain empty
    // directory. Clearing client_ afterwards keeps TearDown from signalling an ID that is no
    // longer ours.
    kill(client_, SIGKILL);
    waitpid(client_, nullptr, 0);
    client_ = -1;
  }

  // The entries of the server's directory that are temporary files of ours.
  Lines LeftOvers(const std::string& relative) {
    Lines found;
    for (const std::string& entry : tree.List(relative)) {
      if (entry.find(".mivex-") != std::string::npos) found.push_back(entry);
    }
    return found;
  }

  // Must stay declared before program, whose initializer already asks it for paths.
  TempTree tree;
  ConsoleProgram program{tree, "C=" + tree.Path("c") + ";N=" + tree.Path("share")};
  int port_ = -1;
  pid_t server_ = -1;
  pid_t client_ = -1;
};

TEST_F(NetworkShareTest, ATreeIsCopiedThenOnlySkippedThenMovedThroughTheMappedDrive) {
  // Dot files, lower and upper case, an extension-less name and subdirectories all have to match
  // *.*. Each file holds its own name, so a mix-up of two files would show in the contents.
  const Lines names = {".profile", "REPORT.DOC", "backup.sh", "2024/MAY/SALES.XLS", ".git/HEAD"};
  for (size_t i = 0; i < names.size(); ++i) {
    tree.Write("c/DATA/" + names[i], names[i]);
    // Every file has its own second, and a fraction that the share drops. The second run must
    // still take 1'700'000'001.987654321 on C: and 1'700'000'001 on N: for the same time, or it
    // would copy everything again.
    tree.SetTime("c/DATA/" + names[i], 1'700'000'001 + static_cast<int64_t>(i), 987'654'321);
  }
  ASSERT_EQ(chmod(tree.Path("c/DATA/backup.sh").c_str(), 0755), 0);
  for (const char* name : {"OUTBOX/A.TXT", "OUTBOX/SUB/B.TXT"})
    tree.Write(std::string("c/") + name, name);
  tree.MakeDir("server/BACKUP");
  tree.MakeDir("server/ARCHIVE");
  program.WriteScripts(
      "script=Backup\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* N:\\BACKUP\r\nSCRIPTEND\r\n"
      "script=Archive\r\nSUBDIRS=Y\r\nMOVE C:\\OUTBOX\\*.* N:\\ARCHIVE\r\n");

  ConsoleRun first = program.Run({"Log=y", "LogFile=C:\\FIRST.LOG", "Autoexec=\"Backup\""}, 077);
  EXPECT_EQ(first.status, 0) << first.error;
  EXPECT_EQ(LogLinesOf(tree.Read("c/FIRST.LOG"), "Copying:").size(), names.size())
      << tree.Read("c/FIRST.LOG");
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(tree.Read("server/BACKUP/" + names[i]), names[i]);
    // SFTP keeps whole seconds.
    EXPECT_EQ(tree.MTime("server/BACKUP/" + names[i]), 1'700'000'001 + static_cast<int64_t>(i));
  }
  // The execute bits set on the source must have passed through the share with the file.
  struct stat status;
  ASSERT_EQ(stat(tree.Path("server/BACKUP/backup.sh").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u);

  // Nothing has changed since the first run, so all five files must be skipped and none copied.
  ConsoleRun second = program.Run({"Log=y", "LogFile=C:\\SECOND.LOG", "Autoexec=\"Backup\""});
  EXPECT_EQ(second.status, 0) << second.error;
  const std::string log = tree.Read("c/SECOND.LOG");
  EXPECT_EQ(LogLinesOf(log, "Copying:"), Lines{}) << log;
  EXPECT_EQ(LogLinesOf(log, "Skipping:").size(), names.size()) << log;

  ConsoleRun move = program.Run({"Autoexec=\"Archive\""});
  EXPECT_EQ(move.status, 0) << move.error;
  EXPECT_EQ(tree.Read("server/ARCHIVE/A.TXT"), "OUTBOX/A.TXT");
  EXPECT_EQ(tree.Read("server/ARCHIVE/SUB/B.TXT"), "OUTBOX/SUB/B.TXT");
  // An empty list means that the emptied subdirectory SUB went too, not only the two files.
  EXPECT_EQ(tree.List("c/OUTBOX"), Lines{});
  EXPECT_EQ(LeftOvers("server"), Lines{});
}

// Links arrive as links through the share; nothing is set through one (a share's server
// may follow it), and the next run skips them.
TEST_F(NetworkShareTest, LinksArriveAsLinksAndTheNextRunSkipsThem) {
  tree.Write("c/HOME/dotfiles/vimrc", "set number", 1'700'000'000);
  tree.Link("dotfiles/vimrc", "c/HOME/.vimrc");
  tree.Link("vimrc", "c/HOME/dotfiles/vimrc.link");  // copied after its target
  // An absolute link to a directory: its text has to arrive unchanged, and the walk must not go
  // through it, or the files of dotfiles would be copied a second time below config.
  tree.Link(tree.Path("c/HOME/dotfiles"), "c/HOME/config");
  tree.Link("gone", "c/HOME/dangling");
  tree.Write("c/HOME/one", "two names", 1'700'000'000);
  // A second name for the same file, in another directory. Its content must be there under both
  // names on the share.
  ASSERT_EQ(link(tree.Path("c/HOME/one").c_str(), tree.Path("c/HOME/dotfiles/two").c_str()), 0);
  // Opening a fifo for reading blocks until a writer comes, so the run could hang here if it
  // treated the fifo as a file. It is expected in the log as ignored, without failing the run.
  ASSERT_EQ(mkfifo(tree.Path("c/HOME/fifo").c_str(), 0600), 0);
  tree.MakeDir("server/HOME");
  program.WriteScripts("script=Backup\r\nSUBDIRS=Y\r\nCOPY C:\\HOME\\*.* N:\\HOME\r\n");

  ConsoleRun first = program.Run({"Log=y", "LogFile=C:\\FIRST.LOG", "Autoexec=\"Backup\""});
  const std::string firstLog = tree.Read("c/FIRST.LOG");
  EXPECT_EQ(first.status, 0) << first.error << firstLog;
  for (const char* name : {".vimrc", "config", "dangling", "dotfiles/vimrc.link"}) {
    EXPECT_EQ(tree.LinkText(std::string("server/HOME/") + name),
              tree.LinkText(std::string("c/HOME/") + name))
        << name;
  }
  EXPECT_EQ(tree.Read("server/HOME/dotfiles/two"), "two names");
  // The file the link points to keeps its own time: none was set through the link.
  EXPECT_EQ(tree.MTime("server/HOME/dotfiles/vimrc"), 1'700'000'000);
  EXPECT_EQ(LogLinesOf(firstLog, "Ignoring:"), Lines{"Ignoring:\tc:\\HOME\\fifo\t"});
  EXPECT_EQ(LeftOvers("server"), Lines{});

  ConsoleRun second = program.Run({"Log=y", "LogFile=C:\\SECOND.LOG", "Autoexec=\"Backup\""});
  EXPECT_EQ(second.status, 0) << second.error;
  const std::string log = tree.Read("c/SECOND.LOG");
  EXPECT_EQ(LogLinesOf(log, "Copying:"), Lines{}) << log;
  // Three regular names (vimrc, one, two) and four links (.vimrc, config, dangling, vimrc.link)
  // make seven; the fifo is ignored, not skipped.
  EXPECT_EQ(LogLinesOf(log, "Skipping:").size(), 7u) << log;
}

TEST_F(NetworkShareTest, AFullDiskBehindTheShareIsShownAsItsMessageAndTheOldCopyStays) {
  // The small disk is mounted inside the server's directory, so the program sees it as an ordinary
  // subdirectory of N: and only the server meets its limit.
  ScratchDisk small(DiskKind::kTmpfs, tree.Path("server/SMALL"), 256);
  ASSERT_TRUE(small.mounted()) << small.error();
  tree.Write("server/SMALL/BIG.DAT", "an older copy", 1'600'000'000);
  // One MiB, 1,048,576 bytes, and newer than the copy on the share, so the program does try to
  // replace that copy.
  tree.Write("c/BIG.DAT", std::string(1 << 20, 'b'), 1'700'000'000);
  program.WriteScripts("script=Big\r\nCOPY C:\\BIG.DAT N:\\SMALL\r\n");

  ConsoleRun run = program.Run({"Log=y", "LogFile=C:\\BIG.LOG", "Autoexec=\"Big\""});

  EXPECT_EQ(run.status, 1) << run.error;
  // SFTP tells a full disk only as a failed write.
  const std::string message = "I/O file error occured.\nScript execution has been abandoned.";
  EXPECT_NE(run.error.find(message), std::string::npos) << run.error;
  EXPECT_NE(tree.Read("c/BIG.LOG").find("Error:\t" + message), std::string::npos);
  EXPECT_EQ(tree.Read("server/SMALL/BIG.DAT"), "an older copy");
  // Only the old file may be listed: a partly written temporary file left beside it would appear
  // here.
  EXPECT_EQ(tree.List("server/SMALL"), Lines{"BIG.DAT"});
}

TEST_F(NetworkShareTest, AShareWhoseConnectionDroppedIsADiskNotReadyInTheMiddleOfAWalk) {
  // The share mounted inside the destination, as a NAS inside a home directory.
  tree.Write("c/DATA/REPORT.DOC", "report");
  // H: is the root of the tree, so C:\DATA\share has H:\share as its destination, which is the
  // mount point itself.
  tree.Write("c/DATA/share/ON.NAS", "for the share");
  ConsoleProgram home{tree, "C=" + tree.Path("c") + ";H=" + tree.root()};
  home.WriteScripts("script=Backup\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* H:\\\r\n");
  // Cut only now, after SetUp has seen the mount work, so that the run finds a mount point that
  // exists but no longer answers.
  CutConnection();

  ConsoleRun run = home.Run({"Autoexec=\"Backup\""});

  EXPECT_EQ(run.status, 1) << run.error;
  EXPECT_NE(run.error.find("Disk not ready for access.\nScript execution has been abandoned."),
            std::string::npos)
      << run.error;
  // The file at the top was copied before the walk came to the dead share: the run stops there and
  // keeps what it has done.
  EXPECT_EQ(tree.Read("REPORT.DOC"), "report");
  EXPECT_FALSE(tree.Exists("server/ON.NAS"));
}

// Traced call by call: a dry run from the share, and to it, writes nothing on it (not
// even a file to learn how it keeps times) nor on the local drive.
TEST_F(NetworkShareTest, ADryRunWritesNothingOnTheShareOrBesideIt) {
  const std::string drives = "C=" + tree.Path("c") + ";N=" + tree.Path("share");
  // strace is started directly here, not through program, so the environment with the drive map is
  // built by hand. The leak checker has to be off because it cannot work in a process that is
  // already being traced.
  const std::vector<std::string> environment =
      testing::WithoutLeakChecker(testing::RunEnvironment(tree, drives));
  // Outside both drives, so the trace and the run's own log do not count as changes to them.
  tree.MakeDir("logs");
  for (const char* command : {"COPY N:\\DATA\\*.* C:\\BACKUP", "MOVE C:\\DATA\\*.* N:\\BACKUP",
                              "UPDATE=Y\r\nCOPY C:\\DATA\\*.* N:\\BACKUP"}) {
    SCOPED_TRACE(command);
    for (const char* side : {"c", "server"}) {
      // Laid out afresh for every command. NEW.DOC has no counterpart in BACKUP and NEWER.DOC has
      // an older one, so each command meets both a file to create and a file to replace.
      tree.Write(std::string(side) + "/DATA/NEW.DOC", "new", 1'700'000'000);
      tree.Write(std::string(side) + "/DATA/SUB/NEWER.DOC", "newer", 1'700'000'000);
      tree.Write(std::string(side) + "/BACKUP/SUB/NEWER.DOC", "older", 1'600'000'000);
    }
    program.WriteScripts(std::string("script=Backup\r\nSUBDIRS=Y\r\n") + command +
                         "\r\nTERMINATE\r\n");
    auto drives = [&] {
      Lines entries = tree.List("c");
      for (const std::string& entry : tree.List("server")) entries.push_back("server/" + entry);
      return entries;
    };
    const Lines before = drives();
    const std::string trace = tree.Path("logs/trace");
    std::vector<std::string> arguments = testing::StraceArguments(trace);
    for (const std::string& argument :
         {Binary(), std::string("--console"), std::string("-n"), std::string("Log=y"),
          "LogFile=" + tree.Path("logs/run.log"), std::string("Autoexec=\"Backup\"")}) {
      arguments.push_back(argument);
    }
    testing::Finished run =
        testing::Child("/usr/bin/strace", arguments, environment, tree.Path("logs"), false).Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    // Shows that the run got as far as the copies; without it, an empty list of changes could come
    // from a run that did nothing.
    EXPECT_NE(tree.Read("logs/run.log").find("Copying:"), std::string::npos);
    // Both sides of the mount are named, so a change is caught whether the path leads through the
    // share or straight to the server's directory.
    EXPECT_EQ(
        testing::ChangesBelow(trace, {tree.Path("c"), tree.Path("share"), tree.Path("server")}),
        Lines{});
    EXPECT_EQ(drives(), before);
  }
}

TEST_F(NetworkShareTest, WhatTheShareCannotHoldIsToldOnceAndTheCopiesAreMadeAllTheSame) {
  for (const char* name : {"SHARED.TXT", "TAGGED.TXT", "PLAIN.TXT"}) {
    tree.Write(std::string("c/DATA/") + name, name);
  }
  // The order matters: setfacl adds a mask of rw, and from then on stat shows the mask in place of
  // the group's bits, so 0640 reads as 0660. The group's own entry stays r, which is why the copy
  // is expected to be 0640.
  ASSERT_EQ(chmod(tree.Path("c/DATA/SHARED.TXT").c_str(), 0640), 0);
  ASSERT_EQ(RunCommand("setfacl -m u:daemon:rw '" + tree.Path("c/DATA/SHARED.TXT") + "' && " +
                       "setfattr -n user.colour -v blue '" + tree.Path("c/DATA/TAGGED.TXT") + "'"),
            "");
  tree.MakeDir("server/BACKUP");
  program.WriteScripts("script=Backup\r\nCOPY C:\\DATA\\*.* N:\\BACKUP\r\n");

  ConsoleRun run = program.Run({"Log=y", "LogFile=C:\\SHARE.LOG", "Autoexec=\"Backup\""});

  EXPECT_EQ(run.status, 0) << run.error;
  const std::string log = tree.Read("c/SHARE.LOG");
  // What cannot be kept is no error: all three files are copied and the status is 0. The two kinds
  // of loss are then told in one line each.
  EXPECT_EQ(LogLinesOf(log, "Copying:").size(), 3u) << log;
  // SFTP has neither ACLs nor extended attributes.
  EXPECT_EQ(LogLinesOf(log, "Not kept:"),
            (Lines{"Not kept:\tACLs (drive N: cannot hold them)",
                   "Not kept:\textended attributes (drive N: cannot hold them)"}))
      << log;
  EXPECT_EQ(tree.Read("server/BACKUP/TAGGED.TXT"), "TAGGED.TXT");
  // Without the ACL, its group has only what its own entry gave it, not the mask's rw.
  struct stat status;
  ASSERT_EQ(stat(tree.Path("server/BACKUP/SHARED.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace mivex::testing
