// The scripts file against real files: where it is found, the size limit and the
// end marker, saving through a temporary file (also when the program is killed
// meanwhile, and on another file system), the save question and the list.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/script/scripts_file.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

// The place inside the temporary tree where the tests expect the scripts file when no usable path
// is set. A first save creates it here as well.
constexpr char kWindowsFile[] = "config/mivex/MIVEXWIN.INI";

// The names in a host directory, sorted.
std::vector<std::string> Entries(const std::string& directory) {
  // A directory that cannot be opened gives an empty list, so a comparison with an expected file
  // name fails instead of the test crashing.
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir returns names in no particular order; sorting lets the result be compared with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture for each test, so the files, boxes and editor text in t start
// fresh. Tests that need several runs create further TestProgram objects themselves.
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
  // Gathers the texts of the message boxes shown so far, so that one comparison checks both their
  // number and their wording.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : t.ui.boxes) texts.push_back(box.text);
    return texts;
  }

  TestProgram t;
};

TEST_F(ScriptsFile, ReadsTheFileInTheWindowsDirectory) {
  t.tree.Write(kWindowsFile, "script=Backup\r\nBEEP\r\nscript=Other\r\n\a\r\n");
  // Set beforehand, so that the check below proves that the read clears it.
  t.state().scriptsChanged = true;
  Read();
  // The BEL marker and the line end after it stay out of the editor, while the CR LF before the
  // marker belongs to the text.
  EXPECT_EQ(Text(), "script=Backup\r\nBEEP\r\nscript=Other\r\n");
  EXPECT_FALSE(t.state().scriptsChanged);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Backup", "Other"}));
  EXPECT_EQ(t.main().cboScripts.listIndex(), 0);
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptsFile, AGivenFileThatDoesNotExistGivesWayToTheWindowsDirectory) {
  t.tree.Write(kWindowsFile, "script=w\r\n\a\r\n");
  // Here just the file is missing, and the search goes on to the next place. A missing directory
  // in the path, as in C:\NODIR, ends in an error instead.
  t.state().scriptsFilePath = "C:\\NONE.INI";
  Read();
  EXPECT_EQ(Names(), std::vector<std::string>{"w"});
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptsFile, TheProgramDirectoryIsTriedLast) {
  t.tree.Write("bin/MIVEXWIN.INI", "script=p\r\n\a\r\n");
  Read();
  EXPECT_EQ(Names(), std::vector<std::string>{"p"});
  // The read stores the path it found in scriptsFilePath. The checks take its ending and one part
  // of it, as the full path depends on where the tree lies.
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
  // The save appends the marker itself. The text already ends with CR LF, so the BEL stands at the
  // start of a line of its own.
  EXPECT_EQ(t.tree.Read(kWindowsFile), "script=new\r\n\a\r\n");
  EXPECT_EQ(Entries(t.tree.Path("config/mivex")), std::vector<std::string>{"MIVEXWIN.INI"});
}

TEST_F(ScriptsFile, AGivenFileInAMissingDirectoryIsReported) {
  // A good file lies in the Windows directory, so the empty editor shows that a missing directory
  // stops the search rather than moving it on.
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
  // head is 10 bytes and tail 3, so the filler takes MAX_SCRIPTS_LENGTH - 13 and the file is
  // exactly MAX_SCRIPTS_LENGTH bytes long. The marker and its line end therefore count towards the
  // limit.
  std::string filler(MAX_SCRIPTS_LENGTH - head.size() - tail.size(), 'x');
  t.tree.Write("c/S.INI", head + filler + tail);
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_EQ(Text(), head + filler);

  TestProgram other;
  // The single "y" brings the file to MAX_SCRIPTS_LENGTH + 1. The refusal leaves the editor empty
  // instead of loading a text that is cut off.
  other.tree.Write("c/S.INI", head + filler + "y" + tail);
  other.state().scriptsFilePath = "C:\\S.INI";
  other.state().appState = APP_STATE_READ_SCRIPTS;
  ReadScriptsFile(other.p());
  ASSERT_EQ(other.ui.boxes.size(), 1u);
  EXPECT_EQ(other.ui.boxes[0].text,
            "Scripts file C:\\S.INI is too large to be read.\nReading scripts has been abandoned.");
  EXPECT_EQ(other.p().editor.txtEdit.text(), "");
}

TEST_F(ScriptsFile, AFileWithoutTheEndMarkerLosesOnlyAFinalLineEndAndIsMarkedOnTheNextSave) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"script=a\r\nBEEP\r\n", "script=a\r\nBEEP"},
      {"script=a\nBEEP\n", "script=a\nBEEP"},    // written by an editor with LF line ends
      {"script=a\r\nBEEP", "script=a\r\nBEEP"},  // the last byte is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new program for each case, so that the count of boxes starts at zero.
    TestProgram p;
    p.tree.Write("c/S.INI", c.file);
    p.state().scriptsFilePath = "C:\\S.INI";
    p.state().appState = APP_STATE_READ_SCRIPTS;
    ReadScriptsFile(p.p());
    ASSERT_EQ(p.ui.boxes.size(), 1u);
    EXPECT_EQ(p.ui.boxes[0].text,
              "The script file C:\\S.INI was corrupted.\nmivex has read all it can.\n"
              "Please edit the scripts and resave.");
    EXPECT_EQ(p.ui.boxes[0].style, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(p.ui.boxes[0].caption, "mivex");
    EXPECT_TRUE(p.p().outcome.errorReported);
    // One final line end goes, be it CR LF or a lone LF. Where the file ends in "BEEP", the last
    // letter stays.
    EXPECT_EQ(p.p().editor.txtEdit.text(), c.text);
    EXPECT_EQ(p.main().cboScripts.items(), std::vector<std::string>{"a"});
    // Dropping the line end does not count as an edit, although the editor now differs from the
    // file.
    EXPECT_FALSE(p.state().scriptsChanged);

    // The save adds the marker; read back, nothing of the text is lost.
    p.state().appState = APP_STATE_SAVE_SCRIPTS;
    WriteScriptsFile(p.p());
    // The text has lost its final line end, so the marker follows BEEP directly. The read below
    // accepts it there, so the marker need not start a line.
    EXPECT_EQ(p.tree.Read("c/S.INI"), std::string(c.text) + "\a\r\n");
    // The message from the first read is still in the list and would hide whether the second read
    // is silent.
    p.ui.boxes.clear();
    ReadScriptsFile(p.p());
    EXPECT_TRUE(p.ui.boxes.empty()) << (p.ui.boxes.empty() ? "" : p.ui.boxes[0].text);
    EXPECT_EQ(p.p().editor.txtEdit.text(), c.text);
  }
}

TEST_F(ScriptsFile, TextAfterTheEndMarkerIsNotRead) {
  t.tree.Write("c/S.INI", "script=a\r\n\a\r\nscript=junk\r\n");
  t.state().scriptsFilePath = "C:\\S.INI";
  Read();
  // The first marker ends the text, so the later header reaches neither the editor nor the list.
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
  // S.INI alone in the directory shows that the temporary file is gone once the save has returned.
  EXPECT_EQ(Entries(t.tree.Path("c")), std::vector<std::string>{"S.INI"});
  EXPECT_FALSE(t.state().scriptsChanged);
  // The read had listed "old"; the save fills the list again from the new text.
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(t.ui.boxes.empty());

  // What was saved reads back the same.
  TestProgram again;
  again.tree.Write("c/S.INI", t.tree.Read("c/S.INI"));
  again.state().scriptsFilePath = "C:\\S.INI";
  ReadScriptsFile(again.p());
  EXPECT_EQ(again.p().editor.txtEdit.text(), Text());
}

TEST_F(ScriptsFile, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
  // A failing open stops the save before any text is written, a failing write stops it after the
  // file was opened. Both must end the same way.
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
    EXPECT_EQ(p.tree.Read("c/S.INI"), "script=old\r\n\a\r\n");
    EXPECT_EQ(Entries(p.tree.Path("c")), std::vector<std::string>{"S.INI"});
    // The flag stays set because the edits still exist in the editor alone, and AskSaveScripts
    // asks only while it is set.
    EXPECT_TRUE(p.state().scriptsChanged);
    EXPECT_TRUE(p.main().cboScripts.items().empty());  // the list is not refilled
  }
}

// Takes a test's mount away however the test ends; lazily, as open directories may hold it.
struct Unmount {
  std::string path;
  // Clearing path makes a second call do nothing, so the destructor does not unmount again after
  // an explicit call. An empty path means that nothing is left to take away.
  void Now() {
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
    path.clear();
  }
  ~Unmount() { Now(); }
};

TEST_F(ScriptsFile, ADirectoryThatRefusesNewFilesLeavesTheOldFileWhole) {
  t.tree.Write("c/RO/S.INI", "script=old\r\n\a\r\n");
  t.state().scriptsFilePath = "C:\\RO\\S.INI";
  t.p().editor.txtEdit.SetText("script=new\r\n");
  t.state().scriptsChanged = true;
  // Root may write anywhere: a read-only mount is what refuses it. Detached, as the
  // program still holds the directory open.
  ASSERT_EQ(
      mount(t.tree.Path("c/RO").c_str(), t.tree.Path("c/RO").c_str(), nullptr, MS_BIND, nullptr),
      0);
  // Created between the two mount calls, so that the bind mount is taken away even if the remount
  // below fails and the assertion leaves the test.
  Unmount unmount{t.tree.Path("c/RO")};
  // Linux ignores MS_RDONLY on the call that creates a bind mount, so a second call with
  // MS_REMOUNT has to apply it.
  ASSERT_EQ(mount(nullptr, t.tree.Path("c/RO").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                  nullptr),
            0);
  Save();
  // Taken away before the checks, which then look at the directory itself. A bind mount shows the
  // same files, so the result of the save is still there.
  unmount.Now();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Permission to access the file or directory was "
                                              "denied.\nWriting scripts has been abandoned."});
  EXPECT_EQ(t.tree.Read("c/RO/S.INI"), "script=old\r\n\a\r\n");
  EXPECT_EQ(Entries(t.tree.Path("c/RO")), std::vector<std::string>{"S.INI"});
  EXPECT_TRUE(t.state().scriptsChanged);
}

TEST_F(ScriptsFile, SavingWorksOnAnotherFileSystemThanTheProgramsDirectory) {
  t.tree.MakeDir("elsewhere");
  const std::string mountPoint = t.tree.Path("elsewhere");
  // A tmpfs is a file system of its own, and a rename cannot cross from one file system to
  // another. Replacing the file by a rename thus needs a temporary file on this same tmpfs.
  ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m"), 0);
  // Being a local, it is destroyed before the fixture's t, so the tmpfs is detached while the tree
  // still stands.
  Unmount unmount{mountPoint};
  const std::string scripts = mountPoint + "/MIVEXWIN.INI";
  t.tree.Write("elsewhere/MIVEXWIN.INI", "script=old\r\n\a\r\n");
  // A new file commonly gets 0644 under umask 022, so 0640 makes it visible whether the save
  // carried the old mode over.
  chmod(scripts.c_str(), 0640);
  t.state().scriptsFilePath = scripts;
  t.p().editor.txtEdit.SetText("script=new\r\n");
  Save();
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_EQ(t.tree.Read("elsewhere/MIVEXWIN.INI"), "script=new\r\n\a\r\n");
  EXPECT_EQ(Entries(mountPoint), std::vector<std::string>{"MIVEXWIN.INI"});
  struct stat status;
  ASSERT_EQ(stat(scripts.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // the old file's permissions carry over
}

// Where a save is killed: half-way through the new text, with the whole new text
// written but not yet in place, and just after the save returned.
enum class KillPoint { kHalfWritten, kWrittenNotClosed, kAfterSave };

// Hands the save a file that kills the process at the kill point.
class KillingFileSystem : public FileSystemWrapper {
 public:
  KillingFileSystem(FileSystem& target, KillPoint point)
      : FileSystemWrapper(target), point_(point) {}
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override {
    // The real open comes first. Only a file successfully opened for replacement is wrapped; reads
    // and errors pass through unchanged.
    ErrorCode error = target_.OpenTextFile(path, mode, file);
    if (error == ERR_NONE && mode == TextMode::kReplace) {
      *file = std::make_unique<KillingFile>(std::move(*file), point_);
    }
    return error;
  }

 private:
  class KillingFile : public TextFile {
   public:
    KillingFile(std::unique_ptr<TextFile> target, KillPoint point)
        : target_(std::move(target)), point_(point) {}
    ErrorCode Write(std::string_view bytes) override {
      if (point_ == KillPoint::kHalfWritten) {
        (void)target_->Write(bytes.substr(0, bytes.size() / 2));
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the second half is not
        // written.
        raise(SIGKILL);
      }
      return target_->Write(bytes);
    }
    ErrorCode Read(size_t count, std::string* out) override { return target_->Read(count, out); }
    ErrorCode Close() override {
      // The kill comes before the target's Close. The test expects the old text in this case, so
      // the new one may take its place only once Close has been reached.
      if (point_ == KillPoint::kWrittenNotClosed) raise(SIGKILL);
      return target_->Close();
    }

   private:
    std::unique_ptr<TextFile> target_;
    KillPoint point_;
  };
  // Handed on to the wrapped file. With kAfterSave neither Write nor Close kills, and the child
  // process ends itself after the save.
  KillPoint point_;
};

TEST_F(ScriptsFile, AKilledSaveLeavesEitherTheWholeOldTextOrTheWholeNewOne) {
  const std::string oldFile = "script=old\r\nTERMINATE\r\n\a\r\n";
  // The new text is 20014 bytes long, far longer than the old one, so half of it could not pass
  // for either version.
  const std::string newText = "script=new\r\n" + std::string(20000, 'x') + "\r\n";
  for (KillPoint point :
       {KillPoint::kHalfWritten, KillPoint::kWrittenNotClosed, KillPoint::kAfterSave}) {
    SCOPED_TRACE(static_cast<int>(point));
    TestProgram p;
    p.tree.Write("config/mivex/MIVEXWIN.INI", oldFile);
    // The child has its own copy of the memory but works on the same files on disk. The kill ends
    // the child, and the parent inspects what it left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingFileSystem killing(p.fs, point);
      // A second Program in the child, built over the killing file system, so that the parent's
      // program stays untouched for the later read and save.
      Program saving(killing, *p.system, p.ui);
      saving.state.scriptsFilePath = p.tree.Path("config/mivex/MIVEXWIN.INI");
      saving.editor.txtEdit.SetText(newText);
      saving.state.appState = APP_STATE_SAVE_SCRIPTS;
      WriteScriptsFile(saving);
      // Ends the child at kAfterSave and keeps it from running on into the parent's checks. If an
      // earlier kill point were missed, the file would hold the new text and fail the comparison
      // below.
      raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const bool saved = point == KillPoint::kAfterSave;
    // Even with the whole new text written, the old file is expected as long as the save was
    // killed before closing.
    EXPECT_EQ(p.tree.Read("config/mivex/MIVEXWIN.INI"), saved ? newText + "\a\r\n" : oldFile);
    // The next start reads it without complaint.
    p.state().appState = APP_STATE_READ_SCRIPTS;
    ReadScriptsFile(p.p());
    EXPECT_TRUE(p.ui.boxes.empty()) << (p.ui.boxes.empty() ? "" : p.ui.boxes[0].text);
    EXPECT_EQ(p.main().cboScripts.items(), std::vector<std::string>{saved ? "new" : "old"});
    // A temporary file left by the killed save is not in the way of the next one.
    p.state().appState = APP_STATE_SAVE_SCRIPTS;
    p.p().editor.txtEdit.SetText("script=again\r\n");
    WriteScriptsFile(p.p());
    EXPECT_TRUE(p.ui.boxes.empty());
    EXPECT_EQ(p.tree.Read("config/mivex/MIVEXWIN.INI"), "script=again\r\n\a\r\n");
  }
}

// One row: the buttons offered, the answer given, whether there were changes, and then the
// expected return value, file and flag.
struct AskCase {
  int buttons;
  int answer;  // 0: no question expected
  bool changed;
  int result;
  bool saved;
  bool changedAfter;
};

// Without changes the result is IDYES and no box appears, so a caller can go on as after a save.
// No clears the changed flag without writing, while Cancel leaves it set.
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
    // The button codes are not zero, so 0 is free to mean that no answer is prepared.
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

// The search does not care where in a line the header stands, so "makescript=x" lists x and a
// header within a comment counts too. A name ends at a semicolon and loses its trailing blanks:
// "My Backup  ; nightly" gives "My Backup". Empty names are left out, duplicates are kept.
TEST(FillScriptList, ListsEveryHeaderAPlainSearchFinds) {
  const ListCase cases[] = {
      {"", {}},
      {"script=a\r\nBEEP\r\nSCRIPT=B\r\n", {"a", "B"}},
      {"script=\r\nscript=;only a comment\r\nscript=   \r\n", {}},
      {"script=My Backup  ; nightly\r\n", {"My Backup"}},
      {"; script=word in a comment\r\n", {"word in a comment"}},
      {"makescript=x\r\n", {"x"}},
      {"script=a\r\nscript=a\r\n", {"a", "a"}},
      {"script=a\r\nscript=last", {"a", "last"}},   // the last line needs no line end
      {"script=tab\t\x01 ; aligned\r\n", {"tab"}},  // every code up to 32 is a blank
      {"script=lf\nscript=ends\n", {"lf", "ends"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestProgram t;
    // An entry from before, which has to vanish: filling replaces the list rather than adding to
    // it.
    t.main().cboScripts.AddItem("stale");
    t.p().editor.txtEdit.SetText(c.text);
    FillScriptList(t.p());
    EXPECT_EQ(t.main().cboScripts.items(), c.names);
    // The first script is selected after filling; -1 stands for no selection in an empty list.
    EXPECT_EQ(t.main().cboScripts.listIndex(), c.names.empty() ? -1 : 0);
    // The enabling update ran: Execute follows the list.
    EXPECT_EQ(t.main().cmdExecute.enabled(), !c.names.empty());
  }
}

}  // namespace
}  // namespace mivex
