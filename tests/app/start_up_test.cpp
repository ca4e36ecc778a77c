/*
 * Starts and ends a whole program inside a temporary tree and checks what it leaves behind. A test
 * writes the scripts file and, where it needs one, sets the command line before it calls StartUp,
 * which reads both. The results are then taken from the message boxes the test UI recorded, the
 * main window, the program state and the files on disk. ShutDown comes last where a test needs the
 * log's stop line or the way the program ends.
 */
#include "core/start_up.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/text.h"
#include "core/program.h"
#include "platform/posix/process/posix_system.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

// Holds two scripts, so the list in the window shows two names. The first copies with
// subdirectories and ends the program through TERMINATE; the second does nothing.
constexpr char kNightly[] =
    "script=Nightly backup\r\n"
    "SUBDIRS=Y\r\n"
    "COPY C:\\DATA\\*.* D:\\BACKUP\r\n"
    "TERMINATE\r\n"
    "script=Other\r\n"
    "SCRIPTEND\r\n";

// Must run before StartUp, which fills the script list from this file. A line with a BEL character
// follows the given text.
void WriteScripts(TestProgram& t, const std::string& text) {
  t.tree.Write("config/mivex/MIVEXWIN.INI", text + "\a\r\n");
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.starts_with(prefix);
}
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.ends_with(suffix);
}

TEST(StartUp, SecondInstanceIsRefusedBeforeAnythingIsOpened) {
  TestProgram t;
  WriteScripts(t, kNightly);
  // A second System over the same drives takes the lock first and plays the copy that is already
  // running. If it could not take it, the ASSERT ends the test, as StartUp would then have nothing
  // to refuse.
  std::unique_ptr<System> first = MakePosixSystem(t.drives, t.tree.Path("bin") + "/mivex");
  std::string problem;
  ASSERT_EQ(first->AcquireInstanceLock(&problem), System::InstanceLock::kTaken);
  // Asks for a log and a script run, so that the missing log and the missing D:\BACKUP below show
  // that neither request was acted on.
  t.p().commandLineTail = "Log=y Autoexec=\"Nightly backup\"";

  StartUp(t.p());

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text,
            "Only one copy of this application may be run at a time. Please context switch to "
            "the original instance of mivex and work from there.");
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
  EXPECT_TRUE(t.ui.endedProgram);
  EXPECT_EQ(t.ui.exitStatus, EXIT_SECOND_INSTANCE);
  EXPECT_TRUE(t.p().ended);
  EXPECT_FALSE(t.main().visible());
  EXPECT_TRUE(t.main().cboScripts.items().empty()) << "the scripts file was read";
  EXPECT_FALSE(t.tree.Exists("bin/MIVEXWIN.LOG"));
  EXPECT_FALSE(t.tree.Exists("d/BACKUP"));
  // A refused start does not go through the help shutdown, which an ordinary end performs once.
  EXPECT_EQ(t.ui.helpQuits, 0);
}

// Without a lock nothing would keep a second run off the same files: the run says so and
// does nothing.
TEST(StartUp, ALockThatCannotBeMadeStopsTheRunWithAnError) {
  TestProgram t;
  WriteScripts(t, kNightly);
  // A directory with the lock's name stands in the way, so no lock file can be opened for writing
  // there.
  t.tree.MakeDir("runtime/mivex.lock");
  t.p().commandLineTail = "Log=y Autoexec=\"Nightly backup\"";

  StartUp(t.p());

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  // The text is checked by its beginning and its end, which leaves the reason in between open.
  EXPECT_TRUE(t.ui.boxes[0].text.starts_with(
      "The lock that keeps a second copy of mivex from running could not be made:\n"))
      << t.ui.boxes[0].text;
  EXPECT_TRUE(t.ui.boxes[0].text.ends_with("\nmivex has not started."));
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONSTOP);
  // The status differs from EXIT_SECOND_INSTANCE, so a caller can tell a lock that failed from a
  // lock that is held.
  EXPECT_EQ(t.ui.exitStatus, EXIT_ERROR_REPORTED);
  EXPECT_TRUE(t.p().ended);
  EXPECT_FALSE(t.tree.Exists("bin/MIVEXWIN.LOG"));
  EXPECT_FALSE(t.tree.Exists("d/BACKUP"));
}

TEST(StartUp, PlacesAndShowsTheWindowInTheCurrentDirectoryAndGoesIdle) {
  TestProgram t;
  t.tree.MakeDir("c/WORK");
  t.tree.Write("bin/MIVEXWIN.HLP", "<html></html>");
  WriteScripts(t, kNightly);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(t.tree.Path("c/WORK").c_str()), 0);
  t.p().commandLineTail = "FocusOnScript";
  StartUp(t.p());
  // The working directory belongs to the whole test process, so it is put back before any check
  // below can leave the test.
  ASSERT_EQ(chdir(saved), 0);

  MainWindow& m = t.main();
  EXPECT_TRUE(m.visible());
  // Half of the spare width goes to the left, out of 1024 * 15 = 15360 units, but just a ninth of
  // the spare height goes above the window, out of 768 * 15 = 11520.
  EXPECT_EQ(m.left(), (1024 * 15 - m.clientWidth()) / 2);
  EXPECT_EQ(m.top(), (768 * 15 - m.clientHeight()) / 9);
  // Source and destination both begin in the working directory, which is c/WORK in the tree and
  // C:\WORK to the program.
  EXPECT_EQ(m.dirSource.path(), "C:\\WORK");
  EXPECT_EQ(m.dirDest.path(), "C:\\WORK");
  EXPECT_EQ(m.drvDest.drive(), 'C');
  // These paths keep their host form with forward slashes: bin lies beside the tree's c and d
  // directories, not inside them.
  EXPECT_EQ(t.state().helpFilePath, t.tree.Path("bin") + "/MIVEXWIN.HLP");
  EXPECT_EQ(t.state().logFilePath, t.tree.Path("bin") + "/MIVEXWIN.LOG");
  EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
  EXPECT_EQ(t.state().prevAppState, APP_STATE_IDLE);
  EXPECT_EQ(m.cboScripts.items(), (std::vector<std::string>{"Nightly backup", "Other"}));
  // The FocusOnScript word on the command line puts the focus here.
  EXPECT_EQ(m.focused(), &m.cboScripts);
  EXPECT_FALSE(m.chkLog.value());
  EXPECT_FALSE(t.p().ended);
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST(StartUp, LogFromTheCommandLineAppendsOrRecreates) {
  struct Case {
    std::string tail;
    bool oldLineKept;
    int16_t logStateAfter;
  };
  // The second case also shows that the keyword may be in small letters and that 1 counts as yes.
  for (const Case& c :
       {Case{"Log=y", true, LOG_STATE_APPEND}, Case{"CreateNewLog log=1", false, LOG_STATE_NEW}}) {
    SCOPED_TRACE(c.tail);
    TestProgram t;
    WriteScripts(t, kNightly);
    // This line tells the two modes apart: appending keeps it, a new log drops it.
    t.tree.Write("bin/MIVEXWIN.LOG", "an older run\r\n");
    t.p().commandLineTail = c.tail;
    StartUp(t.p());
    EXPECT_TRUE(t.main().chkLog.value());
    EXPECT_EQ(t.state().logState, c.logStateAfter);
    // Writes the stop line, so the log must be read after this call.
    ShutDown(t.p());

    std::vector<std::string> lines = testing::CrLfLines(t.tree.Read("bin/MIVEXWIN.LOG"));
    if (c.oldLineKept) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "an older run");
      // With the older line gone, both cases are held to the same five lines: start, log file,
      // script file, stop and a blank one.
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 5u) << t.tree.Read("bin/MIVEXWIN.LOG");
    EXPECT_TRUE(StartsWith(lines[0], "Log started:\t")) << lines[0];
    EXPECT_TRUE(EndsWith(lines[0], "\tby command line")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], "Log file:\t")) << lines[1];
    EXPECT_NE(lines[1].find("MIVEXWIN.LOG"), std::string::npos) << lines[1];
    EXPECT_TRUE(StartsWith(lines[2], "Script file:\t")) << lines[2];
    EXPECT_TRUE(StartsWith(lines[3], "Log stopped:\t")) << lines[3];
    EXPECT_TRUE(EndsWith(lines[3], "\tby program")) << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(t.ui.endedProgram);
    EXPECT_EQ(t.ui.exitStatus, EXIT_OK);
    EXPECT_EQ(t.ui.helpQuits, 1);
  }
}

TEST(StartUp, StartUpScriptRunsAndTerminateEndsTheProgram) {
  TestProgram t;
  WriteScripts(t, kNightly);
  t.tree.Write("c/DATA/A.TXT", "a");
  t.tree.Write("c/DATA/SUB/B.TXT", "b");
  // The target directory exists beforehand, while SUB below it is left for the copy to create.
  t.tree.MakeDir("d/BACKUP");
  t.p().commandLineTail = "Log=y LogFile=C:\\RUN.LOG Autoexec=\"Nightly backup\"";

  // The script runs to its TERMINATE within this call, so the program has already ended when it
  // returns.
  StartUp(t.p());

  EXPECT_EQ(t.tree.Read("d/BACKUP/A.TXT"), "a");
  EXPECT_EQ(t.tree.Read("d/BACKUP/SUB/B.TXT"), "b");
  EXPECT_TRUE(t.ui.endedProgram);
  EXPECT_EQ(t.ui.exitStatus, EXIT_OK);
  EXPECT_EQ(t.ui.helpQuits, 1);
  std::string log = t.tree.Read("c/RUN.LOG");
  // The stop line names what ended the run. A "by program" line after it would mean that the
  // ending had stopped the log a second time.
  EXPECT_TRUE(EndsWith(log, "\tby termination command\r\n\r\n")) << log;
  EXPECT_EQ(log.find("by program"), std::string::npos);
  EXPECT_NE(log.find("Executing script:\tNightly backup\r\n"), std::string::npos) << log;

  // The end is reached once, whoever asks for it afterwards.
  ShutDown(t.p());
  // Both calls must leave the help count at 1 and the log unchanged, byte for byte.
  EndProgram(t.p());
  EXPECT_EQ(t.ui.helpQuits, 1);
  EXPECT_EQ(t.tree.Read("c/RUN.LOG"), log);
}

TEST(StartUp, StartUpScriptNameMustMatchWithItsLetterCase) {
  // The first name differs from an existing script in one capital letter, the second matches
  // nothing; both must fail alike.
  for (const char* name : {"nightly backup", "Missing"}) {
    SCOPED_TRACE(name);
    TestProgram t;
    WriteScripts(t, kNightly);
    t.tree.Write("c/DATA/A.TXT", "a");
    t.tree.MakeDir("d/BACKUP");
    t.p().commandLineTail = std::string("Log=y Autoexec=\"") + name + "\"";

    StartUp(t.p());

    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_EQ(t.ui.boxes[0].text,
              std::string("Script ") + name + " not found.\nScript execution has been abandoned.");
    EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
    // A missing script abandons the script run but not the program, which stays open and idle with
    // its Exit button enabled.
    EXPECT_FALSE(t.ui.endedProgram);
    EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
    EXPECT_TRUE(t.main().cmdExit.enabled());
    EXPECT_FALSE(t.tree.Exists("d/BACKUP/A.TXT"));
    std::string log = t.tree.Read("bin/MIVEXWIN.LOG");
    // The box alone reports the name; the log gets neither the name nor an execution line.
    EXPECT_EQ(log.find(name), std::string::npos) << log;
    EXPECT_EQ(log.find("Executing script:"), std::string::npos) << log;
  }
}

TEST(ShutDown, StopLineThatCannotBeWrittenIsReportedAndTheProgramStillEnds) {
  TestProgram t;
  WriteScripts(t, kNightly);
  t.p().commandLineTail = "Log=y";
  StartUp(t.p());
  ASSERT_TRUE(t.ui.boxes.empty());
  // Set after StartUp, so that the log's opening lines still get written and the stop line is the
  // first to fail.
  t.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL);

  ShutDown(t.p());

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text,
            "Error writing log to " + text::WithDriveUpper(t.state().logFilePath));
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_TRUE(t.ui.endedProgram);
  EXPECT_EQ(t.ui.helpQuits, 1);
  EXPECT_EQ(t.tree.Read("bin/MIVEXWIN.LOG").find("by program"), std::string::npos);
}

// Exit and the close box first offer unsaved scripts for saving (here they are
// declined), so that nothing typed goes unseen.
TEST(ShutDown, ExitAndTheCloseBoxAskAboutUnsavedScripts) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    TestProgram t;
    WriteScripts(t, kNightly);
    StartUp(t.p());
    // Typing in the editor is enough to mark the scripts as changed; nothing is written to disk
    // yet.
    t.p().editor.txtEdit.SetText("script=Changed\r\n");
    EXPECT_TRUE(t.state().scriptsChanged);
    // The answer must be queued before the click, because the question is asked while the click is
    // being handled.
    t.ui.Answer({IDNO});
    if (closeBox) {
      t.main().onCloseRequest();
    } else {
      t.main().cmdExit.Click();
    }
    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_NE(t.ui.boxes[0].text.find("has changed"), std::string::npos);
    EXPECT_TRUE(t.ui.endedProgram);
    EXPECT_EQ(t.ui.helpQuits, 1);
    // The file still holds the old script, so No discarded the edit and did not save it.
    EXPECT_NE(t.tree.Read("config/mivex/MIVEXWIN.INI").find("Nightly backup"), std::string::npos);
  }
}

}  // namespace
}  // namespace mivex
