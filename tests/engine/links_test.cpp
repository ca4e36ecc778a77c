// Symbolic links, hard links and special files met by a walk, on real file systems.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/run_summary.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/scratch_disk.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kOld = 1'000'000'000;
constexpr int64_t kNew = 1'100'000'000;
constexpr uid_t kNobody = 65534;

struct stat Lstat(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The walk's destination is a disk of its own: a loop-mounted ext4 or a tmpfs.
class LinksTest : public EngineTest, public ::testing::WithParamInterface<DiskKind> {
 protected:
  LinksTest() : disk_(GetParam(), tp.tree.Path("d/DST")) {}

  void SetUp() override {
    ASSERT_TRUE(disk_.mounted()) << disk_.error();
    main().chkSubdirs.SetValue(true);
    StartLog();
  }

  // A home directory's kinds of entry, each with its own time.
  void MakeHomeTree() {
    Write("c/SRC/notes.txt", "notes", kOld);
    Write("c/SRC/dotfiles/bashrc", "alias ll='ls -l'", kOld);
    Write("c/SRC/big.img", std::string(3000, 'b'), kOld);
    Write("outside/SECRET", "outside the tree", kOld);
    Link("dotfiles/bashrc", "c/SRC/.bashrc");              // relative
    Link(tp.tree.Path("outside/SECRET"), "c/SRC/abs");     // absolute, out of the tree
    Link("no/such/file", "c/SRC/dangling");                // dangling
    Link("dotfiles", "c/SRC/config");                      // to a directory
    ASSERT_EQ(link(tp.tree.Path("c/SRC/big.img").c_str(),  // a second name, elsewhere
                   tp.tree.Path("c/SRC/dotfiles/big.img").c_str()),
              0);
    ASSERT_EQ(mkfifo(tp.tree.Path("c/SRC/pipe").c_str(), 0600), 0);
    tp.tree.Socket("c/SRC/dotfiles/sock");
  }

  // A link of another user (the tests run as root), with its own time.
  void Link(const std::string& target, const std::string& relative) {
    tp.tree.Link(target, relative);
    ASSERT_EQ(lchown(tp.tree.Path(relative).c_str(), kNobody, kNobody), 0);
    tp.tree.SetTime(relative, kOld);
  }

  void Copy() { Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\DST\\"); }
  void Move() { Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\DST\\"); }
  // The log of one run on its own, and its counts.
  void Fresh() {
    EndRunSummary(program);
    std::remove(tp.tree.Path("bin/MIVEXWIN.LOG").c_str());
    program.state.appState = APP_STATE_IDLE;
  }

  ScratchDisk disk_;
};

TEST_P(LinksTest, ACopyCarriesEveryLinkAsALinkAndTellsWhatItLeavesOut) {
  MakeHomeTree();
  Copy();
  EXPECT_TRUE(ui().boxes.empty()) << BoxTexts()[0];
  for (const char* name : {".bashrc", "abs", "dangling", "config"}) {
    const std::string to = tp.tree.Path(std::string("d/DST/") + name);
    EXPECT_EQ(tp.tree.LinkText(std::string("d/DST/") + name),
              tp.tree.LinkText(std::string("c/SRC/") + name));
    // The link's own time, so that the next run finds it the same, and its owner.
    EXPECT_EQ(Lstat(to).st_mtim.tv_sec, kOld) << name;
    EXPECT_EQ(Lstat(to).st_uid, kNobody) << name;
    EXPECT_EQ(Lstat(to).st_gid, kNobody) << name;
  }
  EXPECT_EQ(Read("d/DST/dotfiles/bashrc"), "alias ll='ls -l'");
  // Two names of one file are one file at the destination.
  EXPECT_EQ(Lstat(tp.tree.Path("d/DST/big.img")).st_ino,
            Lstat(tp.tree.Path("d/DST/dotfiles/big.img")).st_ino);
  EXPECT_EQ(Lstat(tp.tree.Path("d/DST/big.img")).st_nlink, 2u);
  // Nothing was written through a link.
  EXPECT_EQ(Read("outside/SECRET"), "outside the tree");
  EXPECT_FALSE(Exists("d/DST/pipe"));
  EXPECT_FALSE(Exists("d/DST/dotfiles/sock"));
  const Lines lines = LogLines();
  for (const char* told : {"Ignoring:\tc:\\SRC\\pipe\t", "Ignoring:\tc:\\SRC\\dotfiles\\sock\t",
                           "Copying:\tc:\\SRC\\.bashrc\td:\\DST\\.bashrc",
                           "Copying:\tc:\\SRC\\config\td:\\DST\\config"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << told;
  }
  EXPECT_EQ(program.summary.ignored, 2);
  EXPECT_EQ(program.summary.copied, 8);
  EXPECT_EQ(program.summary.errors, 0);

  // A second run copies nothing: every link and file is only skipped.
  Fresh();
  Copy();
  EXPECT_EQ(program.summary.copied, 0);
  EXPECT_EQ(program.summary.skipped, 8);
  EXPECT_EQ(program.summary.ignored, 2);
  for (const std::string& line : LogLines()) {
    EXPECT_TRUE(line.starts_with("Skipping:") || line.starts_with("Ignoring:") ||
                line.starts_with("Reading:"))
        << line;
  }
}

TEST_P(LinksTest, AMoveTakesLinksAndEveryNameOfAFileAndLeavesWhatItIgnored) {
  MakeHomeTree();
  const std::string bashrcText = tp.tree.LinkText("c/SRC/.bashrc");
  Move();
  EXPECT_TRUE(ui().boxes.empty()) << BoxTexts()[0];
  EXPECT_EQ(Entries("c/SRC"), (Lines{"dotfiles", "dotfiles/sock", "pipe"}));
  EXPECT_EQ(tp.tree.LinkText("d/DST/.bashrc"), bashrcText);
  EXPECT_EQ(tp.tree.LinkText("d/DST/dangling"), "no/such/file");
  EXPECT_EQ(Lstat(tp.tree.Path("d/DST/big.img")).st_ino,
            Lstat(tp.tree.Path("d/DST/dotfiles/big.img")).st_ino);
  EXPECT_EQ(Read("d/DST/dotfiles/big.img"), std::string(3000, 'b'));
  EXPECT_EQ(Read("outside/SECRET"), "outside the tree");
  EXPECT_EQ(program.summary.deleted, 8);
  EXPECT_EQ(program.summary.ignored, 2);
}

TEST_P(LinksTest, ALinkReplacesOnlyAnOlderLinkAndUpdateModeRefreshesOnlyLinksThatAreThere) {
  Link("new-target", "c/SRC/newer");
  tp.tree.SetTime("c/SRC/newer", kNew);
  Link("src-target", "c/SRC/older");
  Link("b", "c/SRC/added");
  Link("old-target", "d/DST/newer");
  Link("dst-target", "d/DST/older");
  tp.tree.SetTime("d/DST/older", kNew);
  main().chkUpdate.SetValue(true);
  Copy();
  EXPECT_EQ(tp.tree.LinkText("d/DST/newer"), "new-target");
  EXPECT_EQ(tp.tree.LinkText("d/DST/older"), "dst-target");
  EXPECT_FALSE(Exists("d/DST/added"));
  EXPECT_EQ(Lstat(tp.tree.Path("d/DST/newer")).st_mtim.tv_sec, kNew);
  EXPECT_TRUE(ui().boxes.empty());
}

// A link never replaces a file or a directory, nor a file a link: an error for that
// entry, and in a move its source stays.
TEST_P(LinksTest, WhatStandsAtTheNameMustBeOfTheSameKind) {
  struct Case {
    const char* what;
    std::function<void(const TempTree&)> source, destination;
  } cases[] = {
      {"a link where a file is", [](const TempTree& t) { t.Link("elsewhere", "c/SRC/x"); },
       [](const TempTree& t) { t.Write("d/DST/x", "the file"); }},
      {"a link where a directory is", [](const TempTree& t) { t.Link("elsewhere", "c/SRC/x"); },
       [](const TempTree& t) { t.MakeDir("d/DST/x"); }},
      {"a file where a link is", [](const TempTree& t) { t.Write("c/SRC/x", "new", kNew); },
       [](const TempTree& t) { t.Link("the link", "d/DST/x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.source(tp.tree);
    c.destination(tp.tree);
    Move();
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_NE(ui().boxes[0].text.find("(a directory, link or special file stands under that name)"),
              std::string::npos)
        << ui().boxes[0].text;
    EXPECT_TRUE(Exists("c/SRC/x"));
    EXPECT_TRUE(Exists("d/DST/x"));
    ui().boxes.clear();
    std::filesystem::remove_all(tp.tree.Path("c/SRC/x"));
    std::filesystem::remove_all(tp.tree.Path("d/DST/x"));
  }
}

// A name given to a file after its backup is linked to the copy already there, in a
// copy; a move, whose sources go, copies it anew rather than trust what it finds.
TEST_P(LinksTest, ANewNameOfAFileBackedUpBeforeIsLinkedToItsCopy) {
  Write("c/SRC/data.bin", "data", kOld);
  Copy();
  ASSERT_EQ(link(tp.tree.Path("c/SRC/data.bin").c_str(), tp.tree.Path("c/SRC/same.bin").c_str()),
            0);
  Fresh();
  Copy();
  EXPECT_EQ(program.summary.copied, 1);
  EXPECT_EQ(Lstat(tp.tree.Path("d/DST/same.bin")).st_ino,
            Lstat(tp.tree.Path("d/DST/data.bin")).st_ino);

  ASSERT_EQ(link(tp.tree.Path("c/SRC/data.bin").c_str(), tp.tree.Path("c/SRC/third.bin").c_str()),
            0);
  Fresh();
  Move();
  EXPECT_TRUE(ui().boxes.empty());
  EXPECT_EQ(Entries("c/SRC"), Lines{});
  EXPECT_EQ(Read("d/DST/third.bin"), "data");
  EXPECT_NE(Lstat(tp.tree.Path("d/DST/third.bin")).st_ino,
            Lstat(tp.tree.Path("d/DST/data.bin")).st_ino);
}

INSTANTIATE_TEST_SUITE_P(Disks, LinksTest,
                         ::testing::Values(DiskKind::kExt4WholeSeconds, DiskKind::kTmpfs),
                         [](const auto& info) {
                           return info.param == DiskKind::kTmpfs ? "Tmpfs" : "Ext4";
                         });

}  // namespace
}  // namespace mivex::testing
