// The scripts file against real files: where it is found, the size limit and the
// end marker, saving through the temporary file, the save question and the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text.h"
#include "script/scripts_file.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

constexpr char kTemp[] = "bin/MIVEXWIN.TMP";
constexpr char kWindowsFile[] = "config/mivex/MIVEXWIN.INI";

class ScriptsFile : public ::testing::Test {
 protected:
  // As the editor's load and its Save menu run them.
  void Read() {
    t.state().appState = APP_STATE_READ_SCRIPTS;
    ReadScriptsFile(t.p());
  }
  void Save() {
    t.state().appState = APP_STATE_SAVE_SCRIPTS;
    WriteScriptsFile(t.p());
  }
  const std::string& Text() { return t.p().editor.txtEdit.text(); }
  std::vector<std::string> Names() { return t.main().cboScripts.items(); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : t.ui.boxes) texts.push_back(box.text);
    return texts;
  }

  TestProgram t;
};

TEST_F(ScriptsFile, ReadsTheFileInTheWindowsDirectory) {
  t.tree.Write(kWindowsFile, "script=Backup\r\nBEEP\r\nscript=Other\r\n\a\r\n");
  t.state().scriptsChanged = true;
  Read();
  EXPECT_EQ(Text(), "script=Backup\r\nBEEP\r\nscript=Other\r\n");
  EXPECT_FALSE(t.state().scriptsChanged);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Backup", "Other"}));
  EXPECT_EQ(t.main().cboScripts.listIndex(), 0);
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptsFile, AGivenFileThatDoesNotExistGivesWayToTheWindowsDirectory) {
  t.tree.Write(kWindowsFile, "script=w\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\NONE.INI";
  Read();
  EXPECT_EQ(Names(), std::vector<std::string>{"w"});
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptsFile, TheProgramDirectoryIsTriedLast) {
  t.tree.Write("bin/MIVEXWIN.INI", "script=p\r\n\a\r\n");
  Read();
  EXPECT_EQ(Names(), std::vector<std::string>{"p"});
  EXPECT_TRUE(text::EndsWithNoCase(t.state().scriptsFilePath, "MIVEXWIN.INI"));
  EXPECT_NE(t.state().scriptsFilePath.find("bin"), std::string::npos);
}

TEST_F(ScriptsFile, WithNoFileAnywhereTheEditorStaysEmptyAndASaveGoesToTheWindowsDirectory) {
  Read();
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(t.main().cboScripts.listIndex(), -1);
  EXPECT_TRUE(t.ui.boxes.empty());

  t.p().editor.txtEdit.SetText("script=new\r\n");
  Save();
  EXPECT_EQ(t.tree.Read(kWindowsFile), "script=new\r\n\a\r\n");
  EXPECT_FALSE(t.tree.Exists(kTemp));
}

TEST_F(ScriptsFile, AGivenFileInAMissingDirectoryIsReported) {
  t.tree.Write(kWindowsFile, "script=w\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\NODIR\\MIVEXWIN.INI";
  Read();
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Invalid or unavailable path.\nReading scripts has been abandoned."});
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
}

TEST_F(ScriptsFile, AFileOfTheEditorsCapacityIsReadAndOneByteMoreIsRefused) {
  const std::string head = "script=a\r\n";
  const std::string tail = "\a\r\n";
  std::string filler(MAX_SCRIPTS_LENGTH - head.size() - tail.size(), 'x');
  t.tree.Write("c/S.INI", head + filler + tail);
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_EQ(Text(), head + filler);

  TestProgram other;
  other.tree.Write("c/S.INI", head + filler + "y" + tail);
  other.state().scriptsFilePath = "C:\\S.INI";
  other.state().appState = APP_STATE_READ_SCRIPTS;
  ReadScriptsFile(other.p());
  ASSERT_EQ(other.ui.boxes.size(), 1u);
  EXPECT_EQ(other.ui.boxes[0].text,
            "Scripts file C:\\S.INI is too large to be read.\nReading scripts has been abandoned.");
  EXPECT_EQ(other.p().editor.txtEdit.text(), "");
}

TEST_F(ScriptsFile, AFileWithoutTheEndMarkerIsReadAllButItsLastByteAndMarkedOnTheNextSave) {
  t.tree.Write("c/S.INI", "script=a\r\nBEEP\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text,
            "The script file C:\\S.INI was corrupted.\nmivex has read all it can.\n"
            "Please edit the scripts and resave.");
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
  EXPECT_EQ(Text(), "script=a\r\nBEEP\r");
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_FALSE(t.state().scriptsChanged);

  Save();
  EXPECT_EQ(t.tree.Read("c/S.INI"), "script=a\r\nBEEP\r\a\r\n");
}

TEST_F(ScriptsFile, TextAfterTheEndMarkerIsNotRead) {
  t.tree.Write("c/S.INI", "script=a\r\n\a\r\nscript=junk\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  EXPECT_EQ(Text(), "script=a\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptsFile, SavingReplacesTheFileAndLeavesNoTemporaryFile) {
  t.tree.Write("c/S.INI", "script=old\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  t.p().editor.txtEdit.SetText("script=one\r\nscript=two\r\n");
  t.state().scriptsChanged = true;
  Save();
  EXPECT_EQ(t.tree.Read("c/S.INI"), "script=one\r\nscript=two\r\n\a\r\n");
  EXPECT_FALSE(t.tree.Exists(kTemp));
  EXPECT_FALSE(t.state().scriptsChanged);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(t.ui.boxes.empty());

  // What was saved reads back the same.
  TestProgram again;
  again.tree.Write("c/S.INI", t.tree.Read("c/S.INI"));
  again.state().scriptsFilePath = "C:\\S.INI";
  ReadScriptsFile(again.p());
  EXPECT_EQ(again.p().editor.txtEdit.text(), Text());
}

TEST_F(ScriptsFile, AFailedWriteLeavesThePreviousContentInTheTemporaryFile) {
  for (FsOperation failing : {FsOperation::kOpenTextFile, FsOperation::kTextWrite}) {
    SCOPED_TRACE(static_cast<int>(failing));
    TestProgram p;
    p.tree.Write("c/S.INI", "script=old\r\n\a\r\n");
    p.state().scriptsFilePath = "C:\\S.INI";
    p.p().editor.txtEdit.SetText("script=new\r\n");
    p.state().scriptsChanged = true;
    p.fs.Fail(failing, ERR_DISK_FULL, "S.INI");
    p.state().appState = APP_STATE_SAVE_SCRIPTS;
    WriteScriptsFile(p.p());
    ASSERT_EQ(p.ui.boxes.size(), 1u);
    EXPECT_EQ(p.ui.boxes[0].text, "Disk is full.\nWriting scripts has been abandoned.");
    EXPECT_EQ(p.tree.Read(kTemp), "script=old\r\n\a\r\n");
    EXPECT_TRUE(p.state().scriptsChanged);
    EXPECT_TRUE(p.main().cboScripts.items().empty());  // the list is not refilled
  }
}

TEST_F(ScriptsFile, ARenameThatFailsLeavesTheFileUntouched) {
  t.tree.Write("c/S.INI", "script=old\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  t.p().editor.txtEdit.SetText("script=new\r\n");
  t.state().scriptsChanged = true;
  t.fs.Fail(FsOperation::kRenameFile, ERR_PATH_FILE_ACCESS, "S.INI");
  Save();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Permission to access the file or directory was "
                                              "denied.\nWriting scripts has been abandoned."});
  EXPECT_EQ(t.tree.Read("c/S.INI"), "script=old\r\n\a\r\n");
  EXPECT_FALSE(t.tree.Exists(kTemp));
  EXPECT_TRUE(t.state().scriptsChanged);
}

TEST_F(ScriptsFile, AStaleTemporaryFileIsReplacedAndRemoved) {
  t.tree.Write(kTemp, "stale");
  t.tree.Write("c/S.INI", "script=old\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  t.p().editor.txtEdit.SetText("script=new\r\n");
  Save();
  EXPECT_EQ(t.tree.Read("c/S.INI"), "script=new\r\n\a\r\n");
  EXPECT_FALSE(t.tree.Exists(kTemp));
}

struct AskCase {
  int buttons;
  int answer;  // 0: no question expected
  bool changed;
  int result;
  bool saved;
  bool changedAfter;
};

TEST(AskSaveScripts, AsksOnlyAboutChangesAndDoesWhatTheAnswerSays) {
  const AskCase cases[] = {
      {MB_YESNOCANCEL, 0, false, IDYES, false, false},
      {MB_YESNOCANCEL, IDYES, true, IDYES, true, false},
      {MB_YESNOCANCEL, IDNO, true, IDNO, false, false},
      {MB_YESNOCANCEL, IDCANCEL, true, IDCANCEL, false, true},
      {MB_YESNO, IDYES, true, IDYES, true, false},
      {MB_YESNO, IDNO, true, IDNO, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buttons << " " << c.answer << " " << c.changed);
    TestProgram t;
    t.tree.Write("c/S.INI", "script=old\r\n\a\r\n");
    t.state().scriptsFilePath = "C:\\S.INI";
    t.p().editor.txtEdit.SetText("script=edited\r\n");
    t.state().scriptsChanged = c.changed;
    if (c.answer) t.ui.Answer({c.answer});

    EXPECT_EQ(AskSaveScripts(t.p(), c.buttons), c.result);
    if (c.answer) {
      ASSERT_EQ(t.ui.boxes.size(), 1u);
      EXPECT_EQ(t.ui.boxes[0].text,
                "Your script file C:\\S.INI has changed.\nDo you want to save the changes?");
      EXPECT_EQ(t.ui.boxes[0].style, c.buttons | MB_ICONQUESTION);
      EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
    } else {
      EXPECT_TRUE(t.ui.boxes.empty());
    }
    EXPECT_EQ(t.tree.Read("c/S.INI"), c.saved ? "script=edited\r\n\a\r\n" : "script=old\r\n\a\r\n");
    EXPECT_EQ(t.state().scriptsChanged, c.changedAfter);
    EXPECT_EQ(t.p().editor.txtEdit.text(), "script=edited\r\n");  // No keeps the edits
  }
}

struct ListCase {
  const char* text;
  std::vector<std::string> names;
};

TEST(FillScriptList, ListsEveryHeaderAPlainSearchFinds) {
  const ListCase cases[] = {
      {"", {}},
      {"script=a\r\nBEEP\r\nSCRIPT=B\r\n", {"a", "B"}},
      {"script=\r\nscript=;only a comment\r\nscript=   \r\n", {}},
      {"script=My Backup  ; nightly\r\n", {"My Backup"}},
      {"; script=word in a comment\r\n", {"word in a comment"}},
      {"makescript=x\r\n", {"x"}},
      {"script=a\r\nscript=a\r\n", {"a", "a"}},
      {"script=a\r\nscript=last", {"a"}},  // a header without a line end
      {"script=lf\nscript=ends\n", {"lf", "ends"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestProgram t;
    t.main().cboScripts.AddItem("stale");
    t.p().editor.txtEdit.SetText(c.text);
    FillScriptList(t.p());
    EXPECT_EQ(t.main().cboScripts.items(), c.names);
    EXPECT_EQ(t.main().cboScripts.listIndex(), c.names.empty() ? -1 : 0);
    // The enabling update ran: Execute follows the list.
    EXPECT_EQ(t.main().cmdExecute.enabled(), !c.names.empty());
  }
}

}  // namespace
}  // namespace mivex
