// VOLUME run from scripts against drives of the drive table with fixed labels; a
// fake stands in for changing the disk while the question is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/script/volume_check.h"
#include "tests/script/script_fixture.h"

namespace mivex {
namespace {

using testing::Has;
using testing::InOrder;
using testing::ScriptRunner;
using testing::TempTree;
using testing::TestProgramOptions;

// The drive letter and colon are dropped and the letter case is kept. A label of more than eight
// characters without a dot gets one after the eighth: "BACKUPDISK1" becomes "BACKUPDI.SK1". One
// that has a dot already is left as it is.
TEST(SoughtLabel, ComesInTheFormLabelsAreReportedIn) {
  const std::pair<const char*, const char*> cases[] = {
      {"A:BACKUP1", "BACKUP1"},
      {"A:", ""},
      {"A", ""},
      {"A:BACKUPDI", "BACKUPDI"},
      {"A:BACKUPDISK1", "BACKUPDI.SK1"},
      {"A:BACK.UPDISK1", "BACK.UPDISK1"},
      {"a:my disk 12", "my disk .12"},
  };
  for (const auto& [argument, label] : cases) EXPECT_EQ(SoughtLabel(argument), label) << argument;
}

// A drive A: whose disk carries label (none when empty).
class Volume : public ::testing::Test {
 protected:
  // An empty label leaves out the whole ",label=" part of the drive entry, which gives a disk
  // without a label.
  explicit Volume(const std::string& label = "BACKUP1")
      : runner(TestProgramOptions{.extraDrives = "A=" + floppy.root() +
                                                 (label.empty() ? "" : ",label=" + label)}) {
    runner.StartLog();
  }

  // Puts the commands under a header named t and runs that script. The tests' PRINT line then
  // shows in the log whether the script got past VOLUME.
  void Run(const std::string& commands) { runner.Run("script=t\n" + commands, "t"); }
  std::vector<std::string> Log() { return runner.LogLines(); }

  // Must stay declared before runner: members are built in this order, and the runner's options
  // use floppy.root().
  TempTree floppy;
  ScriptRunner runner;
};

// The box shows the sought label in capitals even where the script has it in small letters, so
// callers pass "BACKUP2" for a script's "backup2".
std::string Mismatch(const std::string& found, const std::string& sought) {
  return "Volume on A: is\n[" + found + "], but should be\n[" + sought + "].";
}

TEST_F(Volume, TheRightDiskInOtherLetterCaseIsAccepted) {
  Run("VOLUME=a:backup1\nPRINT=went on\n");
  EXPECT_TRUE(runner.t.ui.boxes.empty());
  // The log keeps the letter case of the script for the sought label, although the comparison
  // ignores it.
  EXPECT_TRUE(InOrder(Log(), {"Volume sought:\tbackup1", "Volume found:\tBACKUP1", "went on"}));
}

TEST_F(Volume, AnEmptySoughtLabelAgainstALabelledDiskAsksAndIgnoreGoesOn) {
  runner.t.ui.Answer({IDIGNORE});
  Run("VOLUME=A:\nPRINT=went on\n");
  ASSERT_EQ(runner.t.ui.boxes.size(), 1u);
  const auto& box = runner.t.ui.boxes[0];
  EXPECT_EQ(box.text, Mismatch("BACKUP1", ""));
  // MB_DEFBUTTON2 makes Retry the default of the three buttons.
  EXPECT_EQ(box.style, MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2);
  EXPECT_EQ(box.caption, "mivex");
  EXPECT_TRUE(InOrder(Log(), {"Volume sought:\t", "Volume found:\tBACKUP1", "went on"}));
  EXPECT_FALSE(runner.t.p().outcome.cancelled);
}

TEST_F(Volume, RetryThenAbortEndsTheRun) {
  runner.t.ui.Answer({IDRETRY, IDABORT});
  Run("VOLUME=A:backup2\nPRINT=went on\n");
  // Retry reads the label again and, as the disk is still the wrong one, puts the same question a
  // second time.
  EXPECT_EQ(runner.BoxTexts(), (std::vector<std::string>{Mismatch("BACKUP1", "BACKUP2"),
                                                         Mismatch("BACKUP1", "BACKUP2")}));
  std::vector<std::string> log = Log();
  EXPECT_TRUE(InOrder(
      log, {"Volume sought:\tbackup2", "Volume sought:\tbackup2", "Operation cancelled by user"}));
  EXPECT_FALSE(Has(log, "went on"));
  // The found label is logged once the disk is accepted or the mismatch ignored, so an aborted run
  // has no such line.
  EXPECT_FALSE(Has(log, "Volume found:\tBACKUP1"));
  EXPECT_TRUE(runner.t.p().outcome.cancelled);
  EXPECT_EQ(runner.t.state().appState, APP_STATE_IDLE);
}

TEST_F(Volume, AMalformedDrivePartIsReportedWithoutReadingALabel) {
  // The second character is B instead of a colon, so there is no drive to ask.
  Run("VOLUME=AB1\nPRINT=went on\n");
  EXPECT_EQ(
      runner.BoxTexts(),
      std::vector<std::string>{"Error reading volume name.\nScript execution has been abandoned."});
  EXPECT_EQ(runner.t.fs.Calls(FsOperation::kGetVolumeLabel), 0);
  EXPECT_FALSE(Has(Log(), "went on"));
  EXPECT_TRUE(runner.t.p().outcome.errorReported);
}

TEST_F(Volume, ALabelThatCannotBeReadIsReported) {
  runner.t.fs.Fail(FsOperation::kGetVolumeLabel, ERR_DISK_NOT_READY);
  Run("VOLUME=A:BACKUP1\nPRINT=went on\n");
  EXPECT_EQ(
      runner.BoxTexts(),
      std::vector<std::string>{"Disk not ready for access.\nScript execution has been abandoned."});
  // The label is read before the sought one is logged, so a failed reading leaves neither line.
  EXPECT_FALSE(Has(Log(), "Volume sought:\tBACKUP1"));
  EXPECT_FALSE(Has(Log(), "went on"));
}

class UnlabelledVolume : public Volume {
 protected:
  UnlabelledVolume() : Volume("") {}
};

TEST_F(UnlabelledVolume, AnEmptySoughtLabelMatchesADiskWithoutLabel) {
  Run("VOLUME=A:\nPRINT=went on\n");
  EXPECT_TRUE(runner.t.ui.boxes.empty());
  EXPECT_TRUE(InOrder(Log(), {"Volume sought:\t", "Volume found:\t", "went on"}));
}

class LongLabelVolume : public Volume {
 protected:
  LongLabelVolume() : Volume("BACKUPDISK1") {}
};

// The dot is put into the label on both sides, so eleven characters written without one still
// match.
TEST_F(LongLabelVolume, AnElevenCharacterLabelWithoutADotIsAccepted) {
  Run("VOLUME=A:BACKUPDISK1\nPRINT=went on\n");
  EXPECT_TRUE(runner.t.ui.boxes.empty());
  EXPECT_TRUE(
      InOrder(Log(), {"Volume sought:\tBACKUPDI.SK1", "Volume found:\tBACKUPDI.SK1", "went on"}));
}

// The disk changes between two readings, as when the user swaps it at the question.
class SwappedDisks : public FileSystemWrapper {
 public:
  SwappedDisks(FileSystem& target, std::vector<std::string> labels)
      : FileSystemWrapper(target), labels_(std::move(labels)) {}
  ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) override {
    // The real reading comes first, so that its errors still reach the caller. A prepared label
    // replaces the result while there are any left.
    ErrorCode error = target_.GetVolumeLabel(drive, label);
    if (error == ERR_NONE && readings_ < labels_.size()) *label = labels_[readings_];
    // Counted even when the reading failed, so a failed reading uses up its label as well.
    ++readings_;
    return error;
  }

 private:
  std::vector<std::string> labels_;
  size_t readings_ = 0;
};

TEST_F(Volume, RetryAfterChangingTheDiskAcceptsTheSecondReading) {
  runner.Rebuild(
      std::make_unique<SwappedDisks>(runner.t.fs, std::vector<std::string>{"BACKUP2", "BACKUP1"}));
  runner.StartLog();
  // One answer is enough: the first reading gives BACKUP2 and asks, the second gives BACKUP1 and
  // matches.
  runner.t.ui.Answer({IDRETRY});
  Run("VOLUME=A:BACKUP1\nPRINT=went on\n");
  EXPECT_EQ(runner.BoxTexts(), std::vector<std::string>{Mismatch("BACKUP2", "BACKUP1")});
  std::vector<std::string> log = Log();
  EXPECT_TRUE(InOrder(log, {"Volume sought:\tBACKUP1", "Volume sought:\tBACKUP1",
                            "Volume found:\tBACKUP1", "went on"}));
  int found = 0;
  // rfind with position 0 matches only at the start of the line, and each match adds one.
  for (const auto& line : log) found += line.rfind("Volume found:", 0) == 0;
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace mivex
