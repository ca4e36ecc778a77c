// Backups to a FAT disk (a USB stick): the drive D: keeps FAT's rules over a real
// directory, since the test machines' kernels have no FAT driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/support/fat_rules_file_system.h"

namespace mivex::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kBase = 1'700'000'000;  // an even second

class FatDiskTest : public ::testing::Test {
 protected:
  FatDiskTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    program.state.logFilePath = tp.tree.Path("bin/MIVEXWIN.LOG");
    program.main.chkSubdirs.SetValue(true);
    program.main.chkLog.SetValue(true);
    tp.tree.MakeDir("d/BACKUP");
  }

  // The log's verbs and first paths written since the last call.
  Lines Run(int16_t activity, const std::string& source, const std::string& dest) {
    program.state.appState = activity;
    TransferDirectory(program, {source, dest, JobOptionsOf(program.main)});
    Lines all = CrLfLines(tp.tree.Read("bin/MIVEXWIN.LOG")), fresh;
    for (size_t i = seen_; i < all.size(); ++i) {
      if (!all[i].starts_with("Log started:"))
        fresh.push_back(all[i].substr(0, all[i].rfind('\t')));
    }
    seen_ = all.size();
    return fresh;
  }

  TestProgram tp;
  FatRulesFileSystem fat{tp.fs, 'D'};
  FixedSystem system{*tp.system};
  Program program{fat, system, tp.ui};

 private:
  size_t seen_ = 0;
};

TEST_F(FatDiskTest, AnUnchangedTreeIsSkippedOnTheNextRunAndNothingComesBackTheOtherWay) {
  // Times that FAT keeps as they are, and times it must round up.
  tp.tree.Write("c/SRC/EVEN.TXT", "e", kBase);
  tp.tree.Write("c/SRC/ODD.TXT", "o", kBase + 1);
  tp.tree.Write("c/SRC/SUB/FINE.TXT", "f");
  tp.tree.SetTime("c/SRC/SUB/FINE.TXT", kBase + 2, 999'999'999);
  tp.tree.Write("c/SRC/SUB/HALF.TXT", "h");
  tp.tree.SetTime("c/SRC/SUB/HALF.TXT", kBase + 3, 500'000'000);

  EXPECT_EQ(Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\BACKUP\\"),
            (Lines{"Copying:\tc:\\SRC\\EVEN.TXT", "Copying:\tc:\\SRC\\ODD.TXT",
                   "Reading:\tc:\\SRC\\SUB", "Creating:\td:\\BACKUP\\SUB",
                   "Copying:\tc:\\SRC\\SUB\\FINE.TXT", "Copying:\tc:\\SRC\\SUB\\HALF.TXT"}));
  const Lines skippedAll = {"Skipping:\tc:\\SRC\\EVEN.TXT", "Skipping:\tc:\\SRC\\ODD.TXT",
                            "Reading:\tc:\\SRC\\SUB", "Skipping:\tc:\\SRC\\SUB\\FINE.TXT",
                            "Skipping:\tc:\\SRC\\SUB\\HALF.TXT"};
  EXPECT_EQ(Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\BACKUP\\"), skippedAll);

  // Copied back to where it came from, the rounded-up times are not newer.
  EXPECT_EQ(Run(APP_STATE_COPY, "D:\\BACKUP\\", "C:\\SRC\\"),
            (Lines{"Skipping:\td:\\BACKUP\\EVEN.TXT", "Skipping:\td:\\BACKUP\\ODD.TXT",
                   "Reading:\td:\\BACKUP\\SUB", "Skipping:\td:\\BACKUP\\SUB\\FINE.TXT",
                   "Skipping:\td:\\BACKUP\\SUB\\HALF.TXT"}));

  // A real change is still a change: three seconds later is newer than any rounding.
  tp.tree.Write("c/SRC/ODD.TXT", "changed", kBase + 4);
  EXPECT_EQ(Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\BACKUP\\")[1], "Copying:\tc:\\SRC\\ODD.TXT");
  EXPECT_EQ(tp.tree.Read("d/BACKUP/ODD.TXT"), "changed");
  EXPECT_EQ(Run(APP_STATE_COPY, "C:\\SRC\\", "D:\\BACKUP\\"), skippedAll);
  EXPECT_TRUE(tp.ui.boxes.empty());
}

TEST_F(FatDiskTest, ANameTheDiskCannotHoldIsReportedByNameAndItsSourceStays) {
  struct Case {
    const char* entry;  // below c/SRC; a directory when it ends with "/"
    const char* named;  // in the message
  } cases[] = {
      {"a:b.txt", "D:\\BACKUP\\a:b.txt"},   {"why?", "D:\\BACKUP\\why?"},
      {"notes.", "D:\\BACKUP\\notes."},     {"report ", "D:\\BACKUP\\report "},
      {"x<y>.doc", "D:\\BACKUP\\x<y>.doc"}, {"mail|box/", "D:\\BACKUP\\mail|box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    tp.ui.boxes.clear();
    std::string entry = c.entry;
    if (entry.ends_with('/')) {
      tp.tree.MakeDir("c/SRC/" + entry);
    } else {
      tp.tree.Write("c/SRC/" + entry, "kept");
    }

    Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\BACKUP\\");

    ASSERT_EQ(tp.ui.boxes.size(), 1u);
    EXPECT_EQ(tp.ui.boxes[0].text, std::string("Invalid filename or file-specification.\n") +
                                       "The destination cannot hold the name\n\"" + c.named +
                                       "\".\nMove has been abandoned.");
    EXPECT_TRUE(tp.tree.Exists("c/SRC/" + entry));
    EXPECT_EQ(program.state.appState, APP_STATE_IDLE);
    std::filesystem::remove_all(tp.tree.Path("c/SRC"));
  }
}

TEST_F(FatDiskTest, NamesThatDifferOnlyInLetterCaseAreOneNameOnTheDisk) {
  tp.tree.Write("d/BACKUP/Notes.txt", "old", kBase);
  tp.tree.Write("c/NEW/NOTES.TXT", "new", kBase + 10);
  EXPECT_EQ(fat.CopyFile("C:\\NEW\\NOTES.TXT", "D:\\BACKUP\\NOTES.TXT", CopyDurability::kNormal),
            ERR_NONE);
  EXPECT_EQ(tp.tree.List("d/BACKUP"), Lines{"Notes.txt"});
  EXPECT_EQ(tp.tree.Read("d/BACKUP/Notes.txt"), "new");
  EXPECT_EQ(fat.CreateDirectory("D:\\backup\\NOTES.TXT"), ERR_FILE_ALREADY_EXISTS);
}

// FAT holds neither kind of link: two names of one file arrive as two files, and a
// symbolic link is an error that says why, its source kept.
TEST_F(FatDiskTest, TwoNamesOfAFileAreTwoFilesAndALinkIsAnErrorThatSaysTheDiskHasNone) {
  tp.tree.Write("c/SRC/A1.DAT", "one file", kBase);
  ASSERT_EQ(link(tp.tree.Path("c/SRC/A1.DAT").c_str(), tp.tree.Path("c/SRC/A2.DAT").c_str()), 0);
  tp.tree.Link("A1.DAT", "c/SRC/LINK");
  Run(APP_STATE_MOVE, "C:\\SRC\\", "D:\\BACKUP\\");
  ASSERT_EQ(tp.ui.boxes.size(), 1u);
  EXPECT_EQ(tp.ui.boxes[0].text,
            "Cannot copy the link C:\\SRC\\LINK\n"
            "to D:\\BACKUP\\LINK\n"
            "(the destination disk cannot hold symbolic links).\n"
            "Move has been abandoned.");
  EXPECT_EQ(tp.tree.List("c/SRC"), Lines{"LINK"});
  EXPECT_EQ(tp.tree.List("d/BACKUP"), (Lines{"A1.DAT", "A2.DAT"}));
  struct stat a1, a2;
  ASSERT_EQ(stat(tp.tree.Path("d/BACKUP/A1.DAT").c_str(), &a1), 0);
  ASSERT_EQ(stat(tp.tree.Path("d/BACKUP/A2.DAT").c_str(), &a2), 0);
  EXPECT_NE(a1.st_ino, a2.st_ino);
  EXPECT_EQ(tp.tree.Read("d/BACKUP/A2.DAT"), "one file");
}

}  // namespace
}  // namespace mivex::testing
