/*
 * Checks how program arguments turn into settings. ParseProgramOptions takes the dashed options
 * out and leaves the rest as the tail, BuildCommandLineTail joins arguments into one line with the
 * quotes a shell removed, and ParseCommandLine reads such a line into the shared options and the
 * main window's controls. The stages are mostly tested alone, and one test feeds the joined line
 * to the parser. A test that needs a program builds its own TestProgram, so no settings pass from
 * one test to the next.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_options.h"
#include "core/program.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;
using testing::TestProgramOptions;

// What a tail leaves behind: the shared options and the main window's controls. The
// defaults are the state of a freshly started program with C:\ and D:\ in the lists.
struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  std::string tail;
  std::string source = "C:\\";
  // Checked apart from the path, so a row that moves the source to another drive must set both, as
  // SourceOnAnotherDrive does.
  char sourceDrive = 'C';
  std::string dest = "D:\\";
  char destDrive = 'D';
  std::string filespec = "*.*";
  bool update = false;
  bool subdirs = true;
  bool skip = true;
  bool ask = false;
  int16_t logState = LOG_STATE_APPEND;
  bool logOnStart = false;
  bool logDetails = false;
  bool askZero = true;
  bool editMax = false;
  bool focusOnScript = false;
  std::string scriptsFile = "";
  std::string logFile = "";
  std::string autoexec = "";
};

// A row names only what differs from the defaults in ParseCase, but the other fields are checked
// too: "Log=no" shows that nothing changed at all. Designated initializers must keep the order in
// which the fields are declared.
const ParseCase kCases[] = {
    {.name = "EmptyTail", .tail = ""},
    {.name = "ValuesEndAtABlank",
     .tail = "source=C:\\DATA dest=D:\\BACKUP",
     .source = "C:\\DATA",
     .dest = "D:\\BACKUP"},
    {.name = "ValueRunsToTheEndOfTheTail",
     .tail = "Log=y LogFile=C:\\LOGS\\RUN.LOG",
     .logOnStart = true,
     .logFile = "C:\\LOGS\\RUN.LOG"},
    {.name = "FilespecAtTheEnd",
     .tail = "Subdirs=0 Filespec=*.DOC",
     .filespec = "*.DOC",
     .subdirs = false},
    {.name = "SourceFollowedByABlankIsEmpty",
     .tail = "source= dest=D:\\BACKUP",
     .dest = "D:\\BACKUP"},
    {.name = "LetterCaseIgnoredInOptions",
     .tail = "SOURCE=c:\\data FILESPEC=*.txt",
     .source = "C:\\DATA",
     .filespec = "*.txt"},
    {.name = "SourceOnAnotherDrive",
     .tail = "source=D:\\BACKUP dest=C:\\DATA",
     .source = "D:\\BACKUP",
     .sourceDrive = 'D',
     .dest = "C:\\DATA",
     .destDrive = 'C'},
    {.name = "MissingDirectoryIgnoredAndParsingGoesOn",
     .tail = "source=C:\\MISSING dest=A:\\ Ask=y",
     .ask = true},
    {.name = "LogYesStartsLogging", .tail = "LOG=YES", .logOnStart = true},
    {.name = "LogNoDoesNothing", .tail = "Log=no"},
    {.name = "LogInsideALogFilePathStartsLogging",
     .tail = "LogFile=C:\\LOG=1.TXT",
     .logOnStart = true,
     .logFile = "C:\\LOG=1.TXT"},
    {.name = "SkipZeroClearsTheIgnoreBox", .tail = "Skip=0", .skip = false},
    {.name = "IgnoreZeroClearsTheIgnoreBox", .tail = "Ignore=0", .skip = false},
    {.name = "QuotedNameWithABlank",
     .tail = "Autoexec=\"Nightly backup\" Log=t",
     .logOnStart = true,
     .autoexec = "Nightly backup"},
    {.name = "NameWithoutQuotesIgnored", .tail = "Autoexec=Nightly backup"},
    {.name = "NameWithoutClosingQuoteIgnored", .tail = "Autoexec=\"Nightly backup"},
    {.name = "CreateNewLogAloneDoesNotStartLogging",
     .tail = "CreateNewLog",
     .logState = LOG_STATE_NEW},
    {.name = "FirstOccurrenceWins",
     .tail = "Filespec=*.TXT source=C:\\DATA Filespec=*.DOC source=D:\\BACKUP",
     .source = "C:\\DATA",
     .filespec = "*.TXT"},
    {.name = "OnlyTheDirectionAwayFromTheDefault",
     .tail = "Update=n Subdirs=y Skip=t Ask=0 askzero=y logdetails=n"},
    {.name = "EveryOptionAtOnce",
     .tail = "Update=T Subdirs=F Ignore=n Ask=1 askzero=0 logdetails=true EditMax "
             "FocusOnScript ScriptFile=C:\\S.INI CreateNewLog log=1",
     .update = true,
     .subdirs = false,
     .skip = false,
     .ask = true,
     .logState = LOG_STATE_NEW,
     .logOnStart = true,
     .logDetails = true,
     .askZero = false,
     .editMax = true,
     .focusOnScript = true,
     .scriptsFile = "C:\\S.INI"},
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// Runs once for each row, always on a fresh program, and compares every field of the row but its
// name and tail.
TEST_P(ParseCommandLineTest, SetsOptionsAndControls) {
  const ParseCase& c = GetParam();
  // Drive A is there for the row with "dest=A:\": its host directory is not expected to exist, so
  // the parser must ignore that destination and still read the "Ask=y" behind it.
  TestProgram t(TestProgramOptions{.extraDrives = "A=/nonexistent-mivex-drive"});
  // The rows use these two as C:\DATA and D:\BACKUP. C:\MISSING is deliberately not made.
  t.tree.MakeDir("c/DATA");
  t.tree.MakeDir("d/BACKUP");
  // Leftovers of an earlier parse: the parser resets every option on each start.
  SharedState& s = t.state();
  // These values are unlike the defaults in ParseCase, so a row that expects a default fails if
  // the parser keeps the old value: askZero starts false here and must be true after an empty
  // tail.
  s.logState = LOG_STATE_SCRIPT_NEW;
  s.logOnStart = s.logDetails = s.editMax = s.focusOnScript = true;
  s.askZero = false;
  s.scriptsFilePath = s.logFilePath = s.autoexecScript = "old";

  ParseCommandLine(t.p(), c.tail);

  MainWindow& m = t.main();
  EXPECT_EQ(m.dirSource.path(), c.source);
  EXPECT_EQ(m.drvSource.drive(), c.sourceDrive);
  EXPECT_EQ(m.dirDest.path(), c.dest);
  EXPECT_EQ(m.drvDest.drive(), c.destDrive);
  EXPECT_EQ(m.txtFilespec.text(), c.filespec);
  EXPECT_EQ(m.chkUpdate.value(), c.update);
  EXPECT_EQ(m.chkSubdirs.value(), c.subdirs);
  EXPECT_EQ(m.chkSkip.value(), c.skip);
  EXPECT_EQ(m.chkAsk.value(), c.ask);
  EXPECT_EQ(s.logState, c.logState);
  EXPECT_EQ(s.logOnStart, c.logOnStart);
  EXPECT_EQ(s.logDetails, c.logDetails);
  EXPECT_EQ(s.askZero, c.askZero);
  EXPECT_EQ(s.editMax, c.editMax);
  EXPECT_EQ(s.focusOnScript, c.focusOnScript);
  EXPECT_EQ(s.scriptsFilePath, c.scriptsFile);
  EXPECT_EQ(s.logFilePath, c.logFile);
  EXPECT_EQ(s.autoexecScript, c.autoexec);
  // Holds also for the rows with a missing directory or an unclosed quote: such a value is dropped
  // without a message box.
  EXPECT_TRUE(t.ui.boxes.empty()) << "the parser reports nothing";
}

INSTANTIATE_TEST_SUITE_P(Tails, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the shared options, which go back to their defaults on each parse, a control that the
// tail does not name keeps its value.
TEST(ParseCommandLine, LeavesControlsItDoesNotNameAndRunsTheirHandlers) {
  TestProgram t;
  t.main().chkUpdate.SetValue(true);
  t.main().txtFilespec.SetText("*.DOC");
  ParseCommandLine(t.p(), "Subdirs=n");
  EXPECT_TRUE(t.main().chkUpdate.value());
  EXPECT_EQ(t.main().txtFilespec.text(), "*.DOC");
  EXPECT_FALSE(t.main().chkSubdirs.value());

  // Ticking Update as a click would disables Move at once.
  TestProgram u;
  // A second program is used because Update is already ticked in t, where a disabled Move would
  // not show that the parser's own change ran the handler.
  ParseCommandLine(u.p(), "Update=y");
  EXPECT_FALSE(u.main().cmdMove.enabled());
}

// The source list starts on drive C, so the parser has to switch the drive as well. The switch
// must not throw the directory just set back to the root of D.
TEST(ParseCommandLine, DriveListKeepsTheDirectoryOfTheNewDrive) {
  TestProgram t;
  t.tree.MakeDir("d/BACKUP/DAILY");
  ParseCommandLine(t.p(), "source=D:\\BACKUP\\DAILY");
  EXPECT_EQ(t.main().drvSource.drive(), 'D');
  EXPECT_EQ(t.main().dirSource.path(), "D:\\BACKUP\\DAILY");
}

// The arguments as the program receives them, and the single line expected from them.
struct TailCase {
  std::vector<std::string> arguments;
  std::string tail;
};

// The rows split an argument at its first "=" and quote what follows if it holds a blank: "a=b=c
// d" becomes a="b=c d". Without an "=" nothing is quoted, and a value already in quotes gets no
// second pair. Arguments are joined by one blank even when one is empty, hence " x".
TEST(BuildCommandLineTail, JoinsArgumentsAndGivesQuotesBack) {
  const TailCase cases[] = {
      {{}, ""},
      {{"source=C:\\DATA", "Log=y"}, "source=C:\\DATA Log=y"},
      {{"Autoexec=Nightly backup", "Log=y"}, "Autoexec=\"Nightly backup\" Log=y"},
      {{"Autoexec=\"Nightly backup\""}, "Autoexec=\"Nightly backup\""},
      {{"a=b=c d"}, "a=\"b=c d\""},
      {{"two words"}, "two words"},
      // A shell strips the quotes of a one-word name too: they come back.
      {{"Autoexec=backup", "Log=y"}, "Autoexec=\"backup\" Log=y"},
      {{"AUTOEXEC=backup"}, "AUTOEXEC=\"backup\""},
      {{"Autoexec="}, "Autoexec=\"\""},
      {{"", "x"}, " x"},
  };
  for (const TailCase& c : cases) {
    EXPECT_EQ(BuildCommandLineTail(c.arguments), c.tail) << ::testing::PrintToString(c.arguments);
  }
}

// The parser ignores an Autoexec name without quotes, so a name whose quotes the shell removed
// gets through only if the joined line has them again.
TEST(BuildCommandLineTail, QuotedNameReachesTheParser) {
  TestProgram t;
  ParseCommandLine(t.p(), BuildCommandLineTail({"Autoexec=Nightly backup"}));
  EXPECT_EQ(t.state().autoexecScript, "Nightly backup");
  // AutoexecScriptOf reads just the script name from a tail, in any letter case. No Autoexec and a
  // name without its closing quote both give an empty result.
  EXPECT_EQ(AutoexecScriptOf(BuildCommandLineTail({"Log=y", "autoexec=backup"})), "backup");
  EXPECT_EQ(AutoexecScriptOf("Log=y"), "");
  EXPECT_EQ(AutoexecScriptOf("Autoexec=\"open"), "");
}

TEST(ParseCommandLine, RelativeFilesAreTakenFromTheWorkingDirectory) {
  TestProgram t;
  const std::string cwd = t.system->WorkingDirectory();
  // The expected paths below are built on an absolute host directory, so the test stops here if it
  // has none.
  ASSERT_EQ(cwd.front(), '/');
  ParseCommandLine(t.p(), "ScriptFile=jobs/nightly.ini LogFile=run.log");
  // A working directory of "/" adds nothing in front, as the slash of "/jobs/nightly.ini" is
  // already there; otherwise two slashes would be expected.
  EXPECT_EQ(t.state().scriptsFilePath, (cwd == "/" ? "" : cwd) + "/jobs/nightly.ini");
  EXPECT_EQ(t.state().logFilePath, (cwd == "/" ? "" : cwd) + "/run.log");
  // Drive paths and host paths stand as they are.
  ParseCommandLine(t.p(), "ScriptFile=C:\\S.INI LogFile=/var/log/mivex.log");
  EXPECT_EQ(t.state().scriptsFilePath, "C:\\S.INI");
  EXPECT_EQ(t.state().logFilePath, "/var/log/mivex.log");
}

// A lone "--" ends the options and is dropped itself: in "--console -- --help -" only console is
// set, and "--help" and "-" go to the tail. A single "-" counts as an ordinary argument.
TEST(ProgramOptions, OwnOptionsCountWhereverTheyStand) {
  struct Case {
    std::vector<std::string> arguments;
    bool console, help, version;
    // The first option not recognized. A later one is neither recorded nor passed on: after
    // "--frobnicate", "-x" appears in no result.
    std::string unknown;
    std::vector<std::string> tail;
  } cases[] = {
      {{}, false, false, false, "", {}},
      {{"Log=y", "--console", "Autoexec=x"}, true, false, false, "", {"Log=y", "Autoexec=x"}},
      {{"Log=y", "-h"}, false, true, false, "", {"Log=y"}},
      {{"--help"}, false, true, false, "", {}},
      {{"a=b", "-V"}, false, false, true, "", {"a=b"}},
      {{"--version"}, false, false, true, "", {}},
      {{"Log=y", "--frobnicate", "-x"}, false, false, false, "--frobnicate", {"Log=y"}},
      {{"--console", "--", "--help", "-"}, true, false, false, "", {"--help", "-"}},
      {{"-", "x"}, false, false, false, "", {"-", "x"}},
  };
  for (const Case& c : cases) {
    // Adds the row's arguments to each failure message of this round.
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    ProgramOptions options = ParseProgramOptions(c.arguments);
    EXPECT_EQ(options.console, c.console);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.unknown, c.unknown);
    EXPECT_EQ(options.tail, c.tail);
  }
}

TEST(ProgramOptions, DryRunAndVerifyAreOptionsNotSettings) {
  ProgramOptions options = ParseProgramOptions({"Log=y", "-n", "--verify", "Autoexec=x"});
  EXPECT_TRUE(options.dryRun);
  EXPECT_TRUE(options.verify);
  // Both options are gone from the tail, so ParseCommandLine never gets to see them; the settings
  // around them keep their order.
  EXPECT_EQ(options.tail, (std::vector<std::string>{"Log=y", "Autoexec=x"}));
  EXPECT_TRUE(ParseProgramOptions({"--dry-run"}).dryRun);
  // Behind "--" the same "-n" is a plain argument and switches nothing on.
  EXPECT_FALSE(ParseProgramOptions({"--", "-n"}).dryRun);
}

TEST(ProgramOptions, UsageFitsEightyColumnsAndNamesEverySettingAndExitStatus) {
  const std::string usage = UsageText();
  size_t start = 0;
  for (size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', start)) {
    // The length is taken without the line end, so 79 characters leave the last of 80 columns
    // free.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    // A tab counts as one character but can fill several columns, which would make the length
    // check above meaningless.
    EXPECT_EQ(usage.substr(start, end - start).find('\t'), std::string::npos);
    start = end + 1;
  }
  // The loop measures only lines that end in a line feed. Text after the last one would have
  // escaped the width check, and this comparison catches it.
  EXPECT_EQ(start, usage.size());  // ends with a line end
  // The exit statuses are sought with their line start and indent, so that a digit elsewhere in
  // the text does not pass for one.
  for (const char* word :
       {"--console",     "-n, --dry-run", "--verify",     "-h, --help",   "-V, --version",
        "source=",       "dest=",         "Filespec=",    "ScriptFile=",  "LogFile=",
        "Log=",          "CreateNewLog",  "logdetails=",  "askzero=",     "Update=",
        "Subdirs=",      "Skip=",         "Ignore=",      "Ask=",         "EditMax",
        "FocusOnScript", "Autoexec=",     "MIVEX_DRIVES", "MIVEXWIN.INI", "MIVEXWIN.LOG",
        "MIVEXWIN.HLP",  "mivex.lock",    "Exit status:", "\n  0 ",       "\n  1 ",
        "\n  2 ",        "\n  3 ",        "\n  64 "}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace mivex
