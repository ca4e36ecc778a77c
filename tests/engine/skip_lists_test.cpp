/*
 * Checks how three blank-separated texts become the skip lists for types, file names and
 * directories, and how names are then matched against them. Each test of the lists fills a
 * SharedState of its own through BuildSkipLists, then reads the entries directly or asks the
 * MatchesSkip functions. The built-in rule for temporary and backup names uses no state and is
 * tested by itself.
 */
#include "core/engine/skip_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivex {
namespace {

// The used entries up to the last non-empty one.
std::vector<std::string> Used(const SkipList& list) {
  int last = -1;
  // The bound is inclusive because a list has one entry more than SKIP_LIST_SIZE; an item that
  // spilled into it would show up in the result.
  for (int i = 0; i <= SKIP_LIST_SIZE; ++i) {
    if (!list[i].empty()) last = i;
  }
  // With nothing used, last stays -1 and the range is empty. Empty entries in the middle are kept,
  // so "TMP  BAK" gives three.
  return std::vector<std::string>(list.begin(), list.begin() + last + 1);
}

struct SplitCase {
  const char* text;
  std::vector<std::string> types;
  std::vector<std::string> files;
  std::vector<std::string> dirs;
};

TEST(SkipListsTest, SplitsEachTextIntoItsList) {
  const SplitCase cases[] = {
      {"TMP BAK", {".TMP", ".BAK"}, {"TMP", "BAK"}, {"TMP\\", "BAK\\"}},
      {".TMP", {".TMP"}, {".TMP"}, {".TMP\\"}},
      {"TMP  BAK", {".TMP", "", ".BAK"}, {"TMP", "", "BAK"}, {"TMP\\", "", "BAK\\"}},
      {" TMP", {"", ".TMP"}, {"", "TMP"}, {"", "TMP\\"}},
      {"C:\\TEMP C:\\", {".C:\\TEMP", ".C:\\"}, {"C:\\TEMP", "C:\\"}, {"C:\\TEMP\\", "C:\\"}},
      {"A\tB", {".A\tB"}, {"A\tB"}, {"A\tB\\"}},  // only the blank separates
      {"tmp", {".tmp"}, {"tmp"}, {"tmp\\"}},
      {"", {}, {}, {}},
  };
  for (const SplitCase& c : cases) {
    SharedState state;
    BuildSkipLists(state, c.text, c.text, c.text);
    EXPECT_EQ(Used(state.skipTypeList), c.types) << c.text;
    EXPECT_EQ(Used(state.skipFileList), c.files) << c.text;
    EXPECT_EQ(Used(state.skipDirList), c.dirs) << c.text;
  }
}

TEST(SkipListsTest, KeepsTheFirst32ItemsAndEntry32StaysEmpty) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += (i > 1 ? " F" : "F") + std::to_string(i);
  SharedState state;
  BuildSkipLists(state, "", text, "");
  EXPECT_EQ(state.skipFileList[0], "F1");
  EXPECT_EQ(state.skipFileList[31], "F32");
  EXPECT_EQ(state.skipFileList[32], "");
  EXPECT_FALSE(MatchesSkipFile(state, "F33"));

  // A trailing blank after the 32nd item finishes it; nothing spills into entry 32.
  SharedState trailing;
  std::string exactly32;
  for (int i = 1; i <= 32; ++i) exactly32.append("T").append(std::to_string(i)).append(" ");
  // The text before EXTRA already ends in a blank, so EXTRA is item 33 and must be dropped.
  BuildSkipLists(trailing, exactly32 + "EXTRA", "", "");
  EXPECT_EQ(trailing.skipTypeList[31], ".T32");
  EXPECT_EQ(trailing.skipTypeList[32], "");
}

TEST(SkipListsTest, BuildingAgainReplacesTheOldListsAndClearEmptiesThem) {
  SharedState state;
  BuildSkipLists(state, "A B C", "X Y", "C:\\Q");
  BuildSkipLists(state, "D", "", "");
  EXPECT_EQ(Used(state.skipTypeList), (std::vector<std::string>{".D"}));
  EXPECT_TRUE(Used(state.skipFileList).empty());
  EXPECT_TRUE(Used(state.skipDirList).empty());
  ClearSkipLists(state);
  EXPECT_TRUE(Used(state.skipTypeList).empty());
}

TEST(SkipListsTest, MatchingIgnoresLetterCase) {
  SharedState state;
  // The doubled blank puts an empty entry between .tmp and .BAK; matching must go on past it to
  // find a.bak.
  BuildSkipLists(state, "tmp  BAK", "README.TXT", "C:\\TEMP TEMP C:\\");
  EXPECT_TRUE(MatchesSkipType(state, "OLD.TMP"));
  EXPECT_TRUE(MatchesSkipType(state, "a.bak"));
  EXPECT_FALSE(MatchesSkipType(state, "OLD.TMPX"));
  EXPECT_FALSE(MatchesSkipType(state, "TMP"));  // shorter than ".TMP": compared whole
  EXPECT_TRUE(MatchesSkipFile(state, "readme.txt"));
  EXPECT_FALSE(MatchesSkipFile(state, "README.TXT.OLD"));
  EXPECT_FALSE(MatchesSkipFile(state, ""));  // an empty entry never matches
  EXPECT_TRUE(MatchesSkipDir(state, "c:\\temp\\"));
  EXPECT_TRUE(MatchesSkipDir(state, "C:\\"));
  EXPECT_FALSE(MatchesSkipDir(state, "C:\\DATA\\TEMP\\"));  // "TEMP\" is never a full path
  EXPECT_FALSE(MatchesSkipDir(state, "C:\\TEMP2\\"));
}

TEST(SkipListsTest, BuiltInRuleNamesTemporaryAndBackupFiles) {
  EXPECT_TRUE(IsTempOrBackup("OLD.TMP"));
  EXPECT_TRUE(IsTempOrBackup("x.bak"));
  EXPECT_FALSE(IsTempOrBackup("OLD.TMPX"));
  EXPECT_FALSE(IsTempOrBackup("TMP"));
}

}  // namespace
}  // namespace mivex
