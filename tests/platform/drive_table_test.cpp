/*
 * Checks how a mapping text becomes a table of drives and how host paths are turned into drive
 * paths through it. Each test builds its own table with FromText, then reads the drives, looks one
 * up by letter or converts paths. Malformed entries are dropped one by one without spoiling the
 * rest, and C stands on the root unless the text maps it elsewhere. The last test covers the
 * separate rule that puts a dot into long labels.
 */
#include "platform/posix/drive_table.h"

#include <gtest/gtest.h>

namespace mivex {
namespace {

TEST(DriveTable, DefaultIsCOnTheRoot) {
  // The cast gives both elements one type; a bare nullptr beside "" would leave the loop's list
  // without a type to deduce.
  for (const char* mapping : {static_cast<const char*>(nullptr), ""}) {
    DriveTable table = DriveTable::FromText(mapping);
    ASSERT_EQ(table.drives().size(), 1u);
    EXPECT_EQ(table.drives()[0].letter, 'C');
    EXPECT_EQ(table.drives()[0].hostDirectory, "/");
    EXPECT_FALSE(table.drives()[0].label.has_value());
  }
}

TEST(DriveTable, EntriesAddOrReplaceAndAreSortedByLetter) {
  // Of the nine pieces four survive. The letter d is raised to D, C replaces the default root, and
  // doubled or trailing slashes go.
  DriveTable table = DriveTable::FromText(
      "d=/srv/data/;A=/media/usb,label=BACKUP1;C=/home//user;;bad;1=/x;"
      "E=relative;F=/f,colour=red;G=/g,label=");
  const auto& drives = table.drives();
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].letter, 'A');
  EXPECT_EQ(drives[0].hostDirectory, "/media/usb");
  EXPECT_EQ(drives[0].label, "BACKUP1");
  EXPECT_EQ(drives[1].letter, 'C');
  EXPECT_EQ(drives[1].hostDirectory, "/home/user");
  EXPECT_EQ(drives[2].letter, 'D');
  EXPECT_EQ(drives[2].hostDirectory, "/srv/data");
  EXPECT_FALSE(drives[2].label.has_value());
  EXPECT_EQ(drives[3].letter, 'G');  // an empty label is a label
  EXPECT_EQ(drives[3].label, "");
  // Find takes either case and returns the table's own element, not a copy.
  EXPECT_EQ(table.Find('d'), &drives[2]);
  EXPECT_EQ(table.Find('F'), nullptr);  // unknown option: the entry is skipped
  EXPECT_EQ(table.Find('E'), nullptr);  // relative directory
}

TEST(DriveTable, ToModelPathUsesTheLongestCoveringDirectory) {
  DriveTable table = DriveTable::FromText("D=/srv/data;E=/srv/data/deep;F=/srv/dat");
  struct Case {
    const char* host;
    const char* model;
  } cases[] = {
      {"/srv/data", "D:\\"},
      {"/srv/data/", "D:\\"},
      {"/srv/data/Reports/Q1.TXT", "D:\\Reports\\Q1.TXT"},
      {"/srv/data/deep/x", "E:\\x"},
      {"/srv/database", "C:\\srv\\database"},  // a prefix of the name is not a directory
      {"/srv/dat/y", "F:\\y"},
      {"/", "C:\\"},
      {"/etc/passwd", "C:\\etc\\passwd"},
  };
  // For /srv/data/deep/x the drives C, D and E all cover the path, and E wins with the longest
  // directory.
  for (const Case& c : cases) {
    auto model = table.ToModelPath(c.host);
    ASSERT_TRUE(model.has_value()) << c.host;
    EXPECT_EQ(*model, c.model) << c.host;
  }
  EXPECT_FALSE(table.ToModelPath("relative/path").has_value());
  EXPECT_FALSE(table.ToModelPath("/srv/a\\b").has_value());  // cannot be named

  DriveTable noRoot = DriveTable::FromText("C=/home/u");
  EXPECT_FALSE(noRoot.ToModelPath("/etc").has_value());
  EXPECT_EQ(noRoot.ToModelPath("/home/u/docs"), "C:\\docs");
}

TEST(DriveTable, EightDotThree) {
  // Only a label of more than eight characters without a dot gets one, after the eighth. The rest
  // is not cut to three.
  struct Case {
    const char* label;
    const char* expected;
  } cases[] = {
      {"BACKUPDISK1", "BACKUPDI.SK1"},
      {"BACKUP1", "BACKUP1"},
      {"EXACTLY8", "EXACTLY8"},
      {"NINECHARS", "NINECHAR.S"},
      {"MY.DISK", "MY.DISK"},
      {"LONGLABEL.X", "LONGLABEL.X"},
      {"", ""},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGH.IJKLMNOP"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToEightDotThree(c.label), c.expected) << c.label;
}

}  // namespace
}  // namespace mivex
