// The program as a distribution gets it: `cmake --install` into a staging root, the
// Debian package unpacked into a temporary root, each run from there; and which
// libraries a run loads, read from the dynamic loader's own report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_child.h"

namespace mivex {
namespace {

using testing::Binary;
using testing::Child;
using testing::Finished;
using testing::ProgramRun;

std::string BuildDirectory() {
  const char* build = std::getenv("MIVEX_BUILD_DIR");
  if (build == nullptr || *build == '\0') {
    ADD_FAILURE() << "MIVEX_BUILD_DIR is not set: run the end-to-end tests through ctest";
    return "/nonexistent";
  }
  return build;
}

// A program run through /bin/sh (for the tools that check what was installed), with
// the test's own environment.
Finished Shell(const std::string& command, const std::string& directory = "/") {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  return Child("/bin/sh", {"-c", command}, environment, directory, false).Wait();
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The program's world with a tree to back up: C:\DATA to C:\BACKUP.
class InstalledProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    tree.MakeDir("c/BACKUP");
    tree.Write("c/DATA/REPORT.DOC", "report");
    tree.Write("c/DATA/SUB/EMPTY.TXT", "");
    WriteScripts("script=Backup\r\nSUBDIRS=Y\r\nCOPY C:\\DATA\\*.* C:\\BACKUP\r\nTERMINATE\r\n");
  }

  // The backup script run by the program at binary, in console mode, logging to its
  // default log; with a state directory when given, else the home's.
  Finished RunBackup(const std::string& binary, const std::string& stateHome = "") {
    std::vector<std::string> env = Environment();
    // Without a state directory of its own the program takes the home's.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_STATE_HOME="); });
    if (!stateHome.empty()) env.push_back("XDG_STATE_HOME=" + tree.Path(stateHome));
    return Child(binary, {"--console", "askzero=N", "Log=Y", "Autoexec=\"Backup\""}, env,
                 tree.Path("c"), false)
        .Wait();
  }

  // A copy made, and the log in the state directory, not beside the program.
  void ExpectBackupDone(const Finished& run, const std::string& stateDirectory,
                        const std::string& binDirectory) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("c/BACKUP/REPORT.DOC"), "report");
    EXPECT_TRUE(tree.Exists("c/BACKUP/SUB/EMPTY.TXT"));
    std::string log = stateDirectory + "/mivex/MIVEXWIN.LOG";
    ASSERT_TRUE(tree.Exists(log)) << run.err;
    EXPECT_NE(tree.Read(log).find("Copying:\t"), std::string::npos);
    struct stat status;
    EXPECT_NE(stat((binDirectory + "/MIVEXWIN.LOG").c_str(), &status), 0);
  }
};

TEST_F(InstalledProgram, CmakeInstallPutsEveryFileWhereADistributionLooksAndItRunsFromThere) {
  std::string root = tree.Path("root");
  Finished install = Shell("DESTDIR=" + Quoted(root) + " cmake --install " +
                           Quoted(BuildDirectory()) + " --prefix /usr");
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  std::vector<std::string> files = tree.List("root/usr");
  for (const char* expected :
       {"bin/mivex", "lib/mivex/mivex-qt.so", "share/mivex/MIVEXWIN.HLP",
        "share/mivex/main_window.png", "share/applications/org.example.mivex.desktop",
        "share/metainfo/org.example.mivex.metainfo.xml", "share/man/man1/mivex.1.gz",
        "share/bash-completion/completions/mivex", "share/icons/hicolor/16x16/apps/mivex.png",
        "share/icons/hicolor/48x48/apps/mivex.png", "share/icons/hicolor/256x256/apps/mivex.png",
        "share/doc/mivex/LICENSE", "share/doc/mivex/changelog.gz"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
  }

  // Each file passes the checker its readers use.
  std::string share = root + "/usr/share";
  struct Check {
    const char* what;
    std::string command;
  } checks[] = {
      {"desktop entry",
       "desktop-file-validate " + Quoted(share + "/applications/org.example.mivex.desktop")},
      {"AppStream metadata", "appstreamcli validate --no-net --pedantic " +
                                 Quoted(share + "/metainfo/org.example.mivex.metainfo.xml")},
      // man prints its formatter's warnings on standard error.
      {"manual page",
       "MANWIDTH=80 man --warnings -l " + Quoted(share + "/man/man1/mivex.1.gz") + " >/dev/null"},
      // The completion of a start-up option, as bash asks for it.
      {"bash completion", "bash -c '. \"" + share +
                              "/bash-completion/completions/mivex\";"
                              " COMP_LINE=\"mivex askz\"; COMP_POINT=10; _mivex;"
                              " test \"${COMPREPLY[*]}\" = askzero=N'"},
  };
  for (const Check& check : checks) {
    SCOPED_TRACE(check.what);
    Finished run = Shell(check.command);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
  }
  Finished page = Shell("MANWIDTH=80 man -l " + Quoted(share + "/man/man1/mivex.1.gz"));
  for (const char* section : {"SYNOPSIS", "OPTIONS", "DRIVES", "CONSOLE MODE", "EXIT STATUS",
                              "FILES", "MIVEX_DRIVES", "GNU General Public License"}) {
    EXPECT_NE(page.out.find(section), std::string::npos) << section;
  }
  const size_t synopsis = page.out.find("SYNOPSIS");
  const std::string synopsisText =
      page.out.substr(synopsis, page.out.find("DESCRIPTION") - synopsis);
  for (const char* option : {"--console", "--dry-run", "--verify", "--help", "--version"}) {
    EXPECT_NE(synopsisText.find(option), std::string::npos) << option << "\n" << synopsisText;
  }

  ExpectBackupDone(RunBackup(root + "/usr/bin/mivex", "state"), "state", root + "/usr/bin");

  // The windows come from the installed module.
  std::vector<std::string> env = Environment();
  env.push_back("DISPLAY=:mivex-test");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  Finished windows =
      Child(root + "/usr/bin/mivex", {"Autoexec=\"Backup\""}, env, tree.Path("c"), false).Wait();
  EXPECT_EQ(windows.status, 0) << windows.err;
}

TEST_F(InstalledProgram, TheDebianPackageHasItsDependenciesAndRunsUnpacked) {
  std::string packages = tree.Path("packages");
  Finished pack = Shell("cpack -G DEB --config " + Quoted(BuildDirectory() + "/CPackConfig.cmake") +
                        " -B " + Quoted(packages));
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  std::string deb = packages + "/mivex_2.22_amd64.deb";
  ASSERT_TRUE(tree.Exists("packages/mivex_2.22_amd64.deb")) << pack.out;

  // The dependencies are the shared libraries' packages, the windows' ones included.
  Finished depends = Shell("dpkg-deb -f " + Quoted(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.err;
  for (const char* package : {"libc6", "libstdc++6", "libblkid1", "libqt6widgets6"}) {
    EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;
  }
  Finished license = Shell("dpkg-deb -f " + Quoted(deb) + " Description");
  EXPECT_NE(license.out.find("GNU General Public License"), std::string::npos) << license.out;
  // Neither an error nor a warning. This build's /usr/local layout puts the windows'
  // module below lib/, for which the packager adds ldconfig calls; the package built in
  // Debian's layout, with Debian's flags (tools/setup.sh), has none.
  Finished lintian = Shell(
      "lintian --allow-root --fail-on error,warning"
      " --suppress-tags maintscript-calls-ldconfig " +
      Quoted(deb));
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out, "");

  std::string root = tree.Path("unpacked");
  Finished unpack = Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root));
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_TRUE(tree.Exists("unpacked/usr/share/mivex/MIVEXWIN.HLP"));
  EXPECT_TRUE(tree.Exists("unpacked/usr/share/doc/mivex/copyright"));

  // Run as root from a directory root may write: the installed tree still decides.
  ExpectBackupDone(RunBackup(root + "/usr/bin/mivex"), "home/.local/state", root + "/usr/bin");
}

// The program's world with one script that does nothing and ends the run.
class LoadedLibraries : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    WriteScripts("script=Empty\r\nTERMINATE\r\n");
  }
  // With a display, on Qt's offscreen platform.
  std::vector<std::string> WindowsEnvironment() const {
    std::vector<std::string> env = Environment();
    env.push_back("DISPLAY=:mivex-test");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
  }
};

// The loader names every library it loads, at start and by dlopen, on standard error.
TEST_F(LoadedLibraries, OnlyTheWindowsLoadQt) {
  struct Case {
    std::vector<std::string> arguments;
    bool windows;
  } cases[] = {
      {{"--console", "Autoexec=\"Empty\""}, false},
      {{"--help"}, false},
      {{"--version"}, false},
      {{"Autoexec=\"Empty\""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    std::vector<std::string> env = c.windows ? WindowsEnvironment() : Environment();
    env.push_back("LD_DEBUG=files");
    Finished run = Child(Binary(), c.arguments, env, tree.Path("c"), false).Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("file=libstdc++"), std::string::npos) << "no report of the loader";
    EXPECT_EQ(run.err.find("file=libQt6Core") != std::string::npos, c.windows);
    EXPECT_EQ(run.err.find("file=libQt6Widgets") != std::string::npos, c.windows);
  }
}

// A program copied without its windows module still runs in console mode, and with a
// display says what is missing instead of failing in the loader.
TEST_F(LoadedLibraries, AProgramWithoutItsWindowsSaysSoAndTheConsoleStillWorks) {
  std::string alone = tree.Path("bin/mivex");
  tree.MakeDir("bin");
  std::filesystem::copy_file(Binary(), alone);

  Finished console = Start({"--console", "Autoexec=\"Empty\""}, false, alone)->Wait();
  EXPECT_EQ(console.status, 0) << console.err;

  Finished windows =
      Child(alone, {"Autoexec=\"Empty\""}, WindowsEnvironment(), tree.Path("c"), false).Wait();
  EXPECT_EQ(windows.status, 1);
  EXPECT_NE(windows.err.find("mivex: cannot open the windows: "), std::string::npos) << windows.err;
  EXPECT_NE(windows.err.find("mivex-qt.so"), std::string::npos) << windows.err;
  EXPECT_NE(windows.err.find("--console"), std::string::npos) << windows.err;
}

}  // namespace
}  // namespace mivex
