// The interpreter over real trees: reading, jumps, every error with its message, log
// line and caret, and every command acting on the main window as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/script/commands.h"
#include "core/script/interpreter.h"
#include "tests/script/script_fixture.h"

namespace mivex {
namespace {

using testing::Abandoned;
using testing::Has;
using testing::InOrder;
using testing::ScriptRunner;

// The expected messages are compared as whole strings, with the boxes shown and, behind "Error:"
// and a tab, with log lines, so any change in the interpreter's wording has to be made here as
// well.
const std::string kSyntax = Abandoned("Syntax error in");
// One message serves two searches: the script named for the run and the target of a GOTO.
const std::string kNotFound = Abandoned("Failed to find a label or");
// Kept apart from kNotFound: here GOTOLABEL has no name to look for, so even a text that holds a
// label gives this message.
const std::string kNoSetLabel =
    Abandoned("GOTOLABEL command when no SETLABEL command has been set in");
const std::string kPath = Abandoned("Could not make the drive/directory\nchange required by");
const std::string kUnknown = Abandoned("Unknown command encountered in");
const std::string kMoveUpdate =
    Abandoned("Attempt to move and update at the same time encountered in");
// The log failure that ends a run, as when TERMINATE cannot write its stop line. The plain
// kLogWriteError below is only shown, and a run whose PRINT fails that way goes on.
const std::string kLogIo = Abandoned(
    "File I/O error whilst processing the log file\nC:\\MIVEXWIN.LOG\nduring execution of");
const std::string kLogWriteError = "Error writing log to C:\\MIVEXWIN.LOG";

// ---------------------------------------------------------------------------
// The token reader.

struct TokenCase {
  const char* text;
  // 1-based, as position is: 1 is the first character, and 0 means there is no position to read
  // from.
  int start;
  bool result;
  // Compared only where result is true; the failing rows put "" here as a filler.
  const char* token;
  // The 1-based position of the first character left unread. It is compared for failing rows too,
  // where it is the length of the text plus one: "; last line" has 11 characters and gives 12.
  int position;
};

TEST(ReadToken, ReadsKeywordsAndArgumentsAsTheLanguageDefines) {
  // Positions can be counted by hand. In the fourth row tab, CR, LF and two blanks take 1 to 5,
  // the comment 6 to 10 and its LF 11; after the blank at 12, "ask" takes 13 to 15, the "=" at 16
  // is consumed, and 17 is left as the next to read.
  const TokenCase cases[] = {
      {"COPY=x", 1, true, "COPY", 6},     // "=" is consumed
      {"COPY x", 1, true, "COPY", 5},     // the blank stays unread
      {"COPY;c\nX", 1, true, "COPY", 7},  // a comment: on to its LF
      {"\t\r\n  ;note\n ask=y", 1, true, "ask", 17},
      {"=", 1, true, "", 2},  // an "=" alone is an empty token
      {"ignore=Y", 1, true, "SKIP", 8},
      {"IgnoreTypes=", 1, true, "SKIPTYPES", 13},
      {"ignorefiles ", 1, true, "SKIPFILES", 12},
      {"IGNOREDIRS ", 1, true, "SKIPDIRS", 11},
      {"label=x", 1, true, "MAKELABEL", 7},
      {"labels=x", 1, true, "labels", 8},       // whole tokens only
      {"\xe9t\xe9 ", 1, true, "\xe9t\xe9", 4},  // codes above 127 are ordinary
      {"; last line", 1, false, "", 12},        // a comment without LF ends the text
      {"abc;c", 1, true, "abc", 6},
      {"abc", 0, false, "", 4},    // no position: nothing to read
      {"   ", 1, false, "", 4},    // blanks run past the end
      {"abc", 1, true, "abc", 4},  // the end of the text ends the token
      {"a b", 3, true, "b", 4},
      {"a\tb\x01c", 1, true, "a", 2},  // every code up to 32 is a blank
      {"\x01\x1f b", 1, true, "b", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // ReadToken moves the position it is given, so each row works on a copy of its start.
    int position = c.start;
    // Filled beforehand so that the row expecting an empty token, a lone "=", passes only if
    // ReadToken really overwrites the string.
    std::string token = "stale";
    EXPECT_EQ(ReadToken(c.text, position, token), c.result);
    if (c.result) {
      EXPECT_EQ(token, c.token);
    }
    EXPECT_EQ(position, c.position);
  }
}

TEST(IsTrue, FirstCharacterDecides) {
  // "10" counts as true through its first character alone; the number is not evaluated.
  for (const char* yes : {"Y", "y", "yes", "T", "true", "1", "10"}) EXPECT_TRUE(IsTrue(yes)) << yes;
  // Leading blanks are not skipped, so " Y" is false, and an empty string is false as well.
  for (const char* no : {"N", "no", "F", "0", "maybe", "", " Y"}) EXPECT_FALSE(IsTrue(no)) << no;
}

// ---------------------------------------------------------------------------
// A table of small scripts: the text, what the user answers, and what must follow.

struct ScriptCase {
  // Names the case in failure output, through SCOPED_TRACE and PrintTo.
  const char* title;
  std::string scripts;  // LF line ends; the run gets CR LF unless crlf is false
  // The default matches the "script=t" header that most rows begin their text with.
  std::string run = "t";
  bool crlf = true;
  bool log = false;  // logging on before the run
  std::vector<int> answers = {};
  // Left empty, the field is still checked: the run must then show no box at all.
  std::vector<std::string> boxes = {};     // every message shown, in order
  // Lifts only the upper limit. The boxes listed must still come first and in this order, and a
  // run that shows fewer fails.
  bool moreBoxes = false;                  // further boxes may follow those
  // This list and notLogged are looked at only when log is true; without it RunCase does not read
  // the log.
  std::vector<std::string> logLines = {};  // in the log, in this order
  std::vector<std::string> notLogged = {};
  // The reading position stopped at the character right after this text (CR LF form); the
  // caret takes that 1-based position as its 0-based start. "" for no position (caret 0).
  const char* caretAfter = nullptr;
  // Runs before RunCase starts the log, so a row that needs a log opened before a failure is armed
  // leaves log false and calls StartLog here itself.
  std::function<void(ScriptRunner&)> setup = nullptr;
  // Runs last, after the common checks, for whatever the other fields cannot express.
  std::function<void(ScriptRunner&)> check = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing parameter
// would be printed as a dump of the struct's bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.title;
}

// Runs one row from start to end: prepare the tree, open the log, queue the answers, run, then
// compare boxes, log and caret. The ASSERT below needs a void function, and when it fails it
// leaves this one early, so the row's own check is then skipped.
void RunCase(const ScriptCase& c) {
  SCOPED_TRACE(c.title);
  ScriptRunner r;
  if (c.setup) c.setup(r);
  if (c.log) r.StartLog();
  r.t.ui.Answer({});
  for (int answer : c.answers) r.t.ui.Answer({answer});
  // Boxes shown by the setup or by starting the log are dropped, so that index 0 is the first box
  // of the run itself.
  r.t.ui.boxes.clear();
  r.Run(c.scripts, c.run, c.crlf);

  std::vector<std::string> boxes = r.BoxTexts();
  // Only a surplus is cut off. A list that is too short stays as it is and fails the comparison
  // below.
  if (c.moreBoxes && boxes.size() > c.boxes.size()) boxes.resize(c.boxes.size());
  EXPECT_EQ(boxes, c.boxes);
  if (c.log) {
    std::vector<std::string> lines = r.LogLines();
    EXPECT_TRUE(InOrder(lines, c.logLines));
    for (const auto& line : c.notLogged) EXPECT_FALSE(Has(lines, line)) << line;
  }
  if (c.caretAfter) {
    // The anchor is searched in the text as the run sees it, since each CR added before an LF
    // moves the later characters by one. This is also why anchors at the end of a line end in a
    // CR.
    std::string crlfText = c.crlf ? text::ToCrLf(c.scripts) : c.scripts;
    // The first match counts, so an anchor must not occur earlier in the text than the place
    // meant.
    size_t at = crlfText.find(c.caretAfter);
    ASSERT_NE(at, std::string::npos) << "caret anchor not in the text";
    size_t length = std::string(c.caretAfter).size();
    // For "GOTOLABEL" after "script=t" and CR LF, the anchor lies at offset 10 and is 9 long. The
    // next character has the 1-based position 20, and 20 is the expected selection start. An empty
    // anchor is found at 0 and stands for caret 0.
    EXPECT_EQ(r.t.p().editor.txtEdit.selStart(), length == 0 ? 0 : at + length + 1);
  }
  // Derived from the last box expected, and used in one direction only: rows without the abandoned
  // text say nothing about errorReported here, and those that need it false test it in their own
  // check.
  bool anError = !c.boxes.empty() &&
                 c.boxes.back().find("Script execution has been abandoned.") != std::string::npos;
  if (anError) {
    EXPECT_TRUE(r.t.p().outcome.errorReported);
  }
  if (c.check) c.check(r);
}

// Rows that put ASK=Y or BEEP after the failing command use it as a probe: if the box stays
// unticked or the count of beeps stays low, the run really stopped there.
const ScriptCase kErrorCases[] = {
    {.title = "a script that is not in the text",
     .scripts = "script=a\nBEEP\n",
     .run = "zzz",
     .log = true,
     .boxes = {kNotFound},
     .logLines = {"Executing script:\tzzz", "Error:\t" + kNotFound},
     .caretAfter = ""},
    {.title = "a misspelt keyword on the last line, with or without its line end",
     .scripts = "script=t\nBEEP\nTERMINTE",
     .boxes = {kSyntax},
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.system.beeps, 1); }},
    {.title = "a misspelt keyword on the last line with its line end",
     .scripts = "script=t\nTERMINTE\n",
     .boxes = {kSyntax}},
    {.title = "blanks around the = leave the = as an empty argument",
     .scripts = "script=t\nASK = Y\n",
     .log = true,
     .boxes = {kSyntax},
     .logLines = {"Error:\t" + kSyntax},
     .caretAfter = "ASK =",
     .check = [](ScriptRunner& r) { EXPECT_FALSE(r.t.main().chkAsk.value()); }},
    {.title = "a required line argument missing",
     .scripts = "script=t\nSOURCE=\nBEEP\n",
     .boxes = {kSyntax},
     .caretAfter = "SOURCE=\r"},
    {.title = "a required argument that is only a comment",
     .scripts = "script=t\nPROMPT=; later\n",
     .boxes = {kSyntax},
     .caretAfter = "later\r"},
    {.title = "GOTOLABEL before any SETLABEL",
     .scripts = "script=t\nGOTOLABEL\nlabel=x\n",
     .boxes = {kNoSetLabel},
     .caretAfter = "GOTOLABEL"},
    {.title = "GOTO to a label that does not exist",
     .scripts = "script=t\nBEEP\nGOTO=nowhere\n",
     .boxes = {kNotFound},
     .caretAfter = ""},
    {.title = "LABEL with a blank defines nothing a jump can find",
     .scripts = "script=t\nGOTO=x\nlabel x\n",
     .boxes = {kNotFound},
     .caretAfter = ""},
    {.title = "GOTO with a blank searches for the blank too",
     .scripts = "script=t\nGOTO x\nlabel=x\nSCRIPTEND\n",
     .boxes = {kNotFound}},
    {.title = "an unknown command",
     .scripts = "script=t\nBEEP\nFROB=1\nBEEP\n",
     .log = true,
     .boxes = {kUnknown},
     .logLines = {"Error:\t" + kUnknown},
     .caretAfter = "FROB=1",
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.system.beeps, 1); }},
    {.title = "SOURCE naming a directory that does not exist",
     .scripts = "script=t\nSOURCE=C:\\NOPE\n",
     .boxes = {kPath},
     .caretAfter = "NOPE\r",
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.t.main().dirSource.path(), "C:\\"); }},
    {.title = "SOURCE with a trailing backslash on a directory that is not a root",
     .scripts = "script=t\nSOURCE=C:\\DATA\\\n",
     .boxes = {kPath},
     .setup = [](ScriptRunner& r) { r.t.tree.MakeDir("c/DATA"); }},
    {.title = "DEST with a trailing backslash on a directory that is not a root",
     .scripts = "script=t\nDEST=C:\\BACKUP\\\n",
     .boxes = {kPath},
     .setup = [](ScriptRunner& r) { r.t.tree.MakeDir("c/BACKUP"); }},
    {.title = "SOURCE written with a blank instead of = keeps the blank and does not take",
     .scripts = "script=t\nSOURCE C:\\DATA\nASK=Y\n",
     .boxes = {kPath},
     .setup = [](ScriptRunner& r) { r.t.tree.MakeDir("c/DATA"); },
     .check =
         [](ScriptRunner& r) {
           // The argument is the blank followed by C:\DATA, which names no directory although
           // C:\DATA exists, so the list stays where it was.
           EXPECT_EQ(r.t.main().dirSource.path(), "C:\\");
           EXPECT_FALSE(r.t.main().chkAsk.value());
         }},
    {.title = "a drive that is not ready while a directory is set",
     .scripts = "script=t\nSOURCE=C:\\DATA\n",
     .boxes = {Abandoned("Disk not ready for access\nduring execution of")},
     .caretAfter = "DATA\r",
     .setup =
         [](ScriptRunner& r) {
           // The directory is made so that the armed failure is the only thing that can go wrong;
           // without it the row could not tell a drive error from a missing path.
           r.t.tree.MakeDir("c/DATA");
           r.t.fs.Fail(FsOperation::kResolveDirectory, ERR_DISK_NOT_READY, "DATA");
         }},
    {.title = "a failure without a number of its own is reported too",
     .scripts = "script=t\nDEST=C:\\DATA\nASK=Y\n",
     .boxes = {Abandoned("General error\nduring execution of")},
     .setup =
         [](ScriptRunner& r) {
           r.t.tree.MakeDir("c/DATA");
           // ERR_GENERAL must come out with a text of its own, "General error", instead of being
           // taken for success or for a missing path.
           r.t.fs.Fail(FsOperation::kResolveDirectory, ERR_GENERAL, "DATA");
         },
     .check = [](ScriptRunner& r) { EXPECT_FALSE(r.t.main().chkAsk.value()); }},
    {.title = "MOVE while Update is ticked moves nothing",
     .scripts = "script=t\nUPDATE=Y\nMOVE C:\\DATA\\*.* D:\\\n",
     .boxes = {kMoveUpdate},
     .caretAfter = "*.* D:\\",
     .setup = [](ScriptRunner& r) { r.t.tree.Write("c/DATA/A.TXT", "a"); },
     .check =
         [](ScriptRunner& r) {
           // Both ends are checked: the source file is still there and nothing has arrived at the
           // destination, so the refusal comes before the transfer starts.
           EXPECT_TRUE(r.t.tree.Exists("c/DATA/A.TXT"));
           EXPECT_FALSE(r.t.tree.Exists("d/A.TXT"));
         }},
    {.title = "COPY with an empty second token",
     .scripts = "script=t\nCOPY=C:\\DATA\\*.* =\n",
     .boxes = {kSyntax},
     .caretAfter = "*.* ="},
    {.title = "COPY without a backslash in the source",
     .scripts = "script=t\nCOPY *.* D:\\\n",
     .boxes = {kSyntax},
     .caretAfter = "*.* D:\\"},
    {.title = "COPY from a directory that does not exist",
     .scripts = "script=t\nCOPY C:\\NOPE\\*.* D:\\\n",
     .boxes = {kPath}},
    {.title = "COPY to a destination written with a trailing backslash",
     .scripts = "script=t\nCOPY C:\\DATA\\*.* D:\\OUT\\\n",
     .boxes = {kPath},
     .setup =
         [](ScriptRunner& r) {
           r.t.tree.Write("c/DATA/A.TXT", "a");
           r.t.tree.MakeDir("d/OUT");
         },
     .check = [](ScriptRunner& r) { EXPECT_FALSE(r.t.tree.Exists("d/OUT/A.TXT")); }},
    {.title = "TERMINATE whose log writes fail is the run's error and ends nothing",
     .scripts = "script=t\nTERMINATE\n",
     // "Executing script:", the stop line (the run's error), and the "Error:" line.
     .boxes = {kLogWriteError, kLogIo, kLogWriteError},
     .moreBoxes = true,
     .caretAfter = "TERMINATE",
     .setup =
         [](ScriptRunner& r) {
           // The log has to be open before writes are made to fail, because starting it writes a
           // line of its own.
           r.StartLog();
           r.t.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL, "MIVEXWIN.LOG");
         },
     .check =
         [](ScriptRunner& r) {
           // The stop line could not be written, so the request to terminate does not take hold:
           // the state is idle again and the program has not been ended.
           EXPECT_EQ(r.t.state().appState, APP_STATE_IDLE);
           EXPECT_FALSE(r.t.ui.endedProgram);
         }},
};

class ScriptErrors : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptErrors, ShowsTheMessageLogsItAndPlacesTheCaret) {
  RunCase(GetParam());
}

// The instances are numbered by their place in the table, so a row inserted in the middle
// renumbers those after it; titles are the steadier way to refer to a case.
INSTANTIATE_TEST_SUITE_P(Table, ScriptErrors, ::testing::ValuesIn(kErrorCases));

// Most rows here list no boxes and so also assert a quiet run. In the first, "back" passes over
// the header "script=backup", matches "script=back" with its tab and comment, and stops at that
// script's SCRIPTEND, so the second "back" is not reached.
const ScriptCase kFlowCases[] = {
    {.title = "a script is found by its whole name; of two equal names the first runs",
     .scripts = "script=backup\nPRINT=in backup\nSCRIPTEND\nscript=back\t; tab-aligned\n"
                "PRINT=in back\nSCRIPTEND\nscript=back\nPRINT=second back\n",
     .run = "back",
     .log = true,
     .logLines = {"Executing script:\tback", "in back"},
     .notLogged = {"in backup", "second back"}},
    {.title = "a name that only begins a header is not found",
     .scripts = "script=backup\nPRINT=in backup\n",
     .run = "back",
     .boxes = {kNotFound}},
    {.title = "without SCRIPTEND the run goes on over the next header and ends at the end",
     .scripts = "script=t\nPRINT=one\nscript=other ; second script\nPRINT=two\n",
     .log = true,
     .logLines = {"one", "two"}},
    {.title = "SCRIPTEND ends the run",
     .scripts = "script=t\nPRINT=one\nSCRIPTEND\nPRINT=two\n",
     .log = true,
     .logLines = {"one"},
     .notLogged = {"two"}},
    {.title = "SETLABEL and GOTOLABEL",
     .scripts = "script=t\nSETLABEL=later\nGOTOLABEL\nPRINT=skipped\nlabel=later\nPRINT=reached\n",
     .log = true,
     .logLines = {"reached"},
     .notLogged = {"skipped"}},
    {.title = "a SETLABEL line is not the label it names",
     .scripts = "script=t\nSETLABEL=x\nGOTO=x\nPRINT=no\nlabel=x\nPRINT=yes\n",
     .log = true,
     .logLines = {"yes"},
     .notLogged = {"no"}},
    {.title = "GOTO into another script",
     .scripts = "script=t\nGOTO=there\nscript=b\nPRINT=b start\nMAKELABEL=there ; the target\n"
                "PRINT=there\nSCRIPTEND\n",
     .log = true,
     .logLines = {"there"},
     .notLogged = {"b start"}},
    {.title = "a label is found by its whole name, the first one also in a comment",
     .scripts = "script=t\nGOTO=a\nPRINT=no\nlabel=abc\nPRINT=abc\nSCRIPTEND\n; label=a\n"
                "PRINT=a\nSCRIPTEND\nlabel=a\nPRINT=second a\n",
     .log = true,
     .logLines = {"a"},
     .notLogged = {"no", "abc", "second a"}},
    {.title = "a label reached in sequence skips its line",
     .scripts = "script=t\nLABEL=x PRINT=never\nPRINT=after\n",
     .log = true,
     .logLines = {"after"},
     .notLogged = {"never"}},
    {.title = "a label on the last line ends the run quietly",
     .scripts = "script=t\nASK=Y\nLABEL=end ; no line end",
     .check =
         [](ScriptRunner& r) {
           EXPECT_TRUE(r.t.main().chkAsk.value());
           // Skipping the rest of the label's line runs off the end of the text, which must count
           // as a normal end and not as an error.
           EXPECT_FALSE(r.t.p().outcome.errorReported);
         }},
    {.title = "the last line needs no line end: a token command",
     .scripts = "script=t\nASK=Y",
     .check = [](ScriptRunner& r) { EXPECT_TRUE(r.t.main().chkAsk.value()); }},
    {.title = "the last line needs no line end: a line command",
     .scripts = "script=t\nPROMPT=hello",
     .boxes = {"hello"}},
    {.title = "the last line needs no line end: TERMINATE",
     .scripts = "script=t\nTERMINATE",
     .log = true,
     .logLines = {"Log stopped:\t<when>\tby termination command", ""},
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.t.state().appState, APP_STATE_TERMINATE); }},
    {.title = "the last line needs no line end: SCRIPTEND, a comment, a header",
     .scripts = "script=a\nSCRIPTEND\nscript=t\nASK=Y\nSCRIPTEND",
     .check =
         [](ScriptRunner& r) {
           // The script run is the second in the text; the SCRIPTEND of the first must not matter
           // to it.
           EXPECT_TRUE(r.t.main().chkAsk.value());
           EXPECT_FALSE(r.t.p().outcome.errorReported);
         }},
    {.title = "a comment on the last line ends the run quietly",
     .scripts = "script=t\nASK=Y\n; nothing follows",
     .check =
         [](ScriptRunner& r) {
           EXPECT_TRUE(r.t.main().chkAsk.value());
           EXPECT_FALSE(r.t.p().outcome.errorReported);
         }},
    {.title = "a header on the last line has nothing to run",
     .scripts = "script=a\nBEEP\nscript=t",
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.system.beeps, 0); }},
    {.title = "tab-aligned comments: every code up to 32 is a blank",
     .scripts = "script=t\nGOTO=fwd\t; jump\nPRINT=skipped\nlabel=fwd\t; here\n"
                "SOURCE=C:\\DATA\t; src\nDEST=D:\\OUT \t\x01\nVOLUME=D:DATADISK\t;x\n"
                "SKIPTYPES=TMP BAK\t; types\nPRINT=x\t\n",
     .log = true,
     .logLines = {"Volume sought:\tDATADISK", "Volume found:\tDATADISK", "x"},
     .notLogged = {"skipped", "x\t"},
     .setup =
         [](ScriptRunner& r) {
           // Both directories must exist, or SOURCE and DEST would end the run with the path error
           // before the later lines are reached.
           r.t.tree.MakeDir("c/DATA");
           r.t.tree.MakeDir("d/OUT");
         },
     .check =
         [](ScriptRunner& r) {
           EXPECT_EQ(r.t.main().dirSource.path(), "C:\\DATA");
           // The line ends in a blank, a tab and a character with code 1. All three have codes up
           // to 32 and are trimmed, which leaves D:\OUT.
           EXPECT_EQ(r.t.main().dirDest.path(), "D:\\OUT");
           EXPECT_EQ(r.t.state().skipTypes, "TMP BAK");
           EXPECT_FALSE(r.t.p().outcome.errorReported);
         }},
    {.title = "token commands share a line and may use blanks",
     .scripts = "script=t\nASK=Y SKIP=N SUBDIRS no UPDATE  true\nFILESPEC *.DOC ; docs\n",
     .check =
         [](ScriptRunner& r) {
           // Each token command takes just one token as its argument, so four fit on the first
           // line, with "=" or any number of blanks between: "no" is false by its n, "true" is
           // true by its t.
           MainWindow& m = r.t.main();
           EXPECT_TRUE(m.chkAsk.value());
           EXPECT_FALSE(m.chkSkip.value());
           EXPECT_FALSE(m.chkSubdirs.value());
           EXPECT_TRUE(m.chkUpdate.value());
           EXPECT_EQ(m.txtFilespec.text(), "*.DOC");
         }},
    {.title = "a token argument may stand on a later line; IGNORE is SKIP",
     .scripts = "script=t\nIGNORE=\n  ; first a comment\n  0\n",
     .check = [](ScriptRunner& r) { EXPECT_FALSE(r.t.main().chkSkip.value()); }},
    {.title = "a line command with a blank keeps the blank in its argument",
     .scripts = "script=t\nPRINT text  ; trailing blanks go\nPRINT=\tnext\n",
     .log = true,
     .logLines = {" text", "\tnext"}},
    {.title = "bare LF line ends lose no character",
     .scripts = "script=t\nPRINT=abc\nSKIPTYPES=TMP BAK\n",
     .crlf = false,
     .log = true,
     .logLines = {"abc"},
     .check = [](ScriptRunner& r) { EXPECT_EQ(r.t.state().skipTypes, "TMP BAK"); }},
    {.title = "BEEP, PAUSE, PROMPT_OK and PROMPT answered OK",
     .scripts = "script=t\nBEEP\nPAUSE\nPROMPT_OK=Disk one done\nPROMPT=Insert disk 2\nBEEP\n",
     .answers = {IDOK, IDOK, IDOK},
     .boxes = {"Paused...", "Disk one done", "Insert disk 2"},
     .check =
         [](ScriptRunner& r) {
           // RunCase compares the boxes with a check that does not stop the test, so the count is
           // asserted here before the list is indexed.
           ASSERT_EQ(r.t.ui.boxes.size(), 3u);
           EXPECT_EQ(r.t.ui.boxes[0].style, MB_OK);
           EXPECT_EQ(r.t.ui.boxes[1].style, MB_OK);
           // Only PROMPT offers Cancel; PAUSE and PROMPT_OK have the OK button alone and cannot
           // end the run through their answer.
           EXPECT_EQ(r.t.ui.boxes[2].style, MB_OKCANCEL);
           EXPECT_EQ(r.t.ui.boxes[2].caption, "mivex");
           // The second BEEP stands after the PROMPT, so a count of two shows that OK let the run
           // go on.
           EXPECT_EQ(r.system.beeps, 2);
           EXPECT_FALSE(r.t.p().outcome.cancelled);
         }},
    {.title = "PROMPT answered Cancel ends the run",
     .scripts = "script=t\nPROMPT=Go on?\nPRINT=after\n",
     .log = true,
     .answers = {IDCANCEL},
     .boxes = {"Go on?"},
     .logLines = {"Operation cancelled by user"},
     .notLogged = {"after"},
     .check = [](ScriptRunner& r) { EXPECT_TRUE(r.t.p().outcome.cancelled); }},
    {.title = "PRINT with logging off writes nothing and is no error",
     .scripts = "script=t\nPRINT=quiet\nASK=Y\n",
     .check =
         [](ScriptRunner& r) {
           // PRINT must not open a log by itself.
           EXPECT_FALSE(r.t.tree.Exists("c/MIVEXWIN.LOG"));
           EXPECT_TRUE(r.t.main().chkAsk.value());
         }},
    {.title = "ASKZERO and LOGDETAILS set the options",
     .scripts = "script=t\nASKZERO=N LOGDETAILS=Y\n",
     .check =
         [](ScriptRunner& r) {
           EXPECT_FALSE(r.t.state().askZero);
           EXPECT_TRUE(r.t.state().logDetails);
         }},
    {.title = "the skip texts and their synonyms; an empty list is allowed",
     .scripts = "script=t\nSKIPTYPES=TMP BAK\nIGNOREFILES=A.TXT  B.TXT ; two\nSKIPDIRS=OLD\n"
                "IGNOREDIRS=\n",
     .check =
         [](ScriptRunner& r) {
           EXPECT_EQ(r.t.state().skipTypes, "TMP BAK");
           // The two blanks between the names are kept; only the blank before the comment is
           // trimmed.
           EXPECT_EQ(r.t.state().skipFiles, "A.TXT  B.TXT");
           // The empty IGNOREDIRS clears the OLD set by SKIPDIRS one line earlier. An empty
           // argument is valid here, while SOURCE= with nothing after it is a syntax error.
           EXPECT_EQ(r.t.state().skipDirs, "");
         }},
    {.title = "SHELL starts with style 2 unless WINDOWSTYLE set a digit",
     .scripts = "script=t\nSHELL=first\nWINDOWSTYLE=X\nSHELL=second\nWINDOWSTYLE=37\n"
                "SHELL=third \"a b\" c ; note\n",
     .check =
         [](ScriptRunner& r) {
           using Started = std::vector<std::pair<std::string, int>>;
           // "X" is no digit and leaves style 2 in force; of "37" only the first character counts,
           // giving 3. Quotes reach the program's command line as written, and the comment is cut
           // off.
           EXPECT_EQ(r.system.started,
                     (Started{{"first", 2}, {"second", 2}, {"third \"a b\" c", 3}}));
         }},
    {.title = "a program that cannot be started is ignored",
     .scripts = "script=t\nSHELL=missing-program\nASK=Y\n",
     .setup = [](ScriptRunner& r) { r.system.startError = ERR_FILE_NOT_FOUND; },
     .check = [](ScriptRunner& r) { EXPECT_TRUE(r.t.main().chkAsk.value()); }},
    {.title = "SOURCE and DEST set the lists and their drives",
     .scripts = "script=t\nSOURCE=c:\\data\nDEST=D:\\\nDEST=d:\\out\n",
     .setup =
         [](ScriptRunner& r) {
           r.t.tree.MakeDir("c/DATA");
           r.t.tree.MakeDir("d/OUT");
           (void)r.t.main().dirSource.SetPath("D:\\");
           // List and drive box start on D:, so that finding both on C: afterwards can only be the
           // work of SOURCE.
           r.t.main().drvSource.SetDrive("D:");
         },
     .check =
         [](ScriptRunner& r) {
           MainWindow& m = r.t.main();
           // The script writes c:\data, and the path comes back in the spelling of the directory
           // on the disk.
           EXPECT_EQ(m.dirSource.path(), "C:\\DATA");
           EXPECT_EQ(m.drvSource.drive(), 'C');
           EXPECT_EQ(m.dirDest.path(), "D:\\OUT");
           EXPECT_EQ(m.drvDest.drive(), 'D');
         }},
    {.title = "a TERMINATE first ends the program after the run, with its log line",
     .scripts = "script=t\nTERMINATE\nASK=Y\n",
     .log = true,
     .logLines = {"Executing script:\tt", "Log stopped:\t<when>\tby termination command", ""},
     .check =
         [](ScriptRunner& r) {
           EXPECT_EQ(r.t.state().appState, APP_STATE_TERMINATE);
           // ASK=Y follows TERMINATE and must not run: the script stops at once.
           EXPECT_FALSE(r.t.main().chkAsk.value());
           // The log is closed by then, not merely given its stop line.
           EXPECT_FALSE(r.t.p().log.file);
         }},
};

class ScriptFlow : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFlow, RunsAsWritten) {
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptFlow, ::testing::ValuesIn(kFlowCases));

// ---------------------------------------------------------------------------
// Transfers.

TEST(ScriptTransfer, CopyOverwritesTheFileSpecificationAndCopiesOnlyIt) {
  ScriptRunner r;
  // One file that matches, one of another type, and one that matches but lies in a subdirectory:
  // each can be left out for one reason only.
  r.t.tree.Write("c/DATA/A.DOC", "doc");
  r.t.tree.Write("c/DATA/B.TXT", "text");
  r.t.tree.Write("c/DATA/SUB/C.DOC", "sub doc");
  r.t.tree.MakeDir("d/OUT");
  // The specification is first set to *.BAK, which matches none of the files, so a COPY that used
  // the old one would copy nothing.
  r.Run("script=t\nSUBDIRS=N\nFILESPEC *.BAK\nCOPY C:\\DATA\\*.DOC D:\\OUT\n", "t");

  EXPECT_TRUE(r.t.ui.boxes.empty());
  EXPECT_EQ(r.t.tree.Read("d/OUT/A.DOC"), "doc");
  EXPECT_FALSE(r.t.tree.Exists("d/OUT/B.TXT"));
  // With SUBDIRS=N not even an empty SUB may appear at the destination.
  EXPECT_FALSE(r.t.tree.Exists("d/OUT/SUB"));
  EXPECT_TRUE(r.t.tree.Exists("c/DATA/A.DOC"));
  MainWindow& m = r.t.main();
  EXPECT_EQ(m.txtFilespec.text(), "*.DOC");
  EXPECT_EQ(m.dirSource.path(), "C:\\DATA");
  EXPECT_EQ(m.dirDest.path(), "D:\\OUT");
  EXPECT_EQ(m.drvDest.drive(), 'D');
  EXPECT_EQ(r.t.state().appState, APP_STATE_IDLE);
}

TEST(ScriptDrives, ADriveThatFailsIsReportedWithItsOwnErrorNotTheLogs) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"SOURCE=N:\\", "Disk not ready for access"},
      {"DEST=N:\\", "Disk not ready for access"},
      {"SOURCE=Q:\\", "Failed to access I/O device"},
      {"COPY N:\\*.* D:\\OUT", "Disk not ready for access"},
      {"MOVE C:\\*.* Q:\\", "Failed to access I/O device"},
  };
  for (const Case& c : cases) {
    // Each command gets a runner of its own, so that no row inherits the lists, log or error state
    // of the row before it.
    SCOPED_TRACE(c.command);
    // N: names a directory that does not exist; Q: is in no drive table.
    ScriptRunner r({.extraDrives = "N=/nonexistent/mivex-drive"});
    // The destination is real, so the COPY row can fail only on its source drive.
    r.t.tree.MakeDir("d/OUT");
    r.StartLog();
    r.Run(std::string("script=t\n") + c.command + "\nASK=Y\n", "t");
    const std::string expected = Abandoned(std::string(c.message) + "\nduring execution of");
    // Exactly one box, with the drive's own text, though a log is open: the message must not be
    // the one for a failed log file.
    EXPECT_EQ(r.BoxTexts(), std::vector<std::string>{expected});
    EXPECT_TRUE(Has(r.LogLines(), "Error:\t" + expected));
    EXPECT_FALSE(r.t.main().chkAsk.value());
    EXPECT_TRUE(r.t.p().outcome.errorReported);
  }
}

TEST(ScriptTransfer, CopyFromARootLeavesTheFileSpecificationEmpty) {
  ScriptRunner r;
  r.t.tree.Write("d/A.TXT", "a");
  r.t.tree.MakeDir("c/OUT");
  r.Run("script=t\nCOPY D:\\ C:\\OUT\nASK=Y\n", "t");
  EXPECT_TRUE(r.t.ui.boxes.empty());
  EXPECT_EQ(r.t.main().txtFilespec.text(), "");
  EXPECT_EQ(r.t.main().dirSource.path(), "D:\\");
  EXPECT_TRUE(r.t.main().chkAsk.value());
}

TEST(ScriptTransfer, MoveAfterUpdateIsClearedMovesAndGoesOn) {
  ScriptRunner r;
  r.t.tree.Write("c/DATA/A.TXT", "a");
  r.t.tree.Write("c/DATA/SUB/B.TXT", "b");
  // Ticked beforehand as a user might leave it. Without the UPDATE=N in the script, MOVE would be
  // refused with kMoveUpdate.
  r.t.main().chkUpdate.SetValue(true);
  r.Run("script=t\nUPDATE=N\nMOVE C:\\DATA\\*.* D:\\\nASK=Y\n", "t");

  EXPECT_TRUE(r.t.ui.boxes.empty());
  EXPECT_EQ(r.t.tree.Read("d/A.TXT"), "a");
  EXPECT_EQ(r.t.tree.Read("d/SUB/B.TXT"), "b");
  EXPECT_FALSE(r.t.tree.Exists("c/DATA/A.TXT"));
  EXPECT_TRUE(r.t.main().chkAsk.value());  // the run went on after the move
}

TEST(ScriptTransfer, TheSkipListsOfTheRunApplyAndDoNotLeakIntoTheNext) {
  ScriptRunner r;
  r.t.tree.Write("c/DATA/A.TXT", "a");
  r.t.tree.Write("c/DATA/B.LST", "b");
  r.t.tree.MakeDir("d/ONE");
  r.t.tree.MakeDir("d/TWO");
  r.Run(
      "script=t\nSKIPTYPES=LST\nCOPY C:\\DATA\\*.* D:\\ONE\nSCRIPTEND\n"
      "script=u\nCOPY C:\\DATA\\*.* D:\\TWO\n",
      "t");
  EXPECT_TRUE(r.t.tree.Exists("d/ONE/A.TXT"));
  EXPECT_FALSE(r.t.tree.Exists("d/ONE/B.LST"));
  // The text is taken back from the editor, where the first run left it with CR LF line ends, so
  // it must not be converted again.
  r.Run(r.t.p().editor.txtEdit.text(), "u", /*crlf=*/false);
  // Script u sets no skip list. Finding B.LST here shows that the LST of the first run no longer
  // applies.
  EXPECT_TRUE(r.t.tree.Exists("d/TWO/B.LST"));
  EXPECT_TRUE(r.t.ui.boxes.empty());
}

TEST(ScriptTransfer, AFailedCopyEndsTheRun) {
  ScriptRunner r;
  r.t.tree.Write("c/DATA/A.TXT", "a");
  r.t.fs.Fail(FsOperation::kCopyFile, ERR_PERMISSION_DENIED, "A.TXT");
  r.Run("script=t\nCOPY C:\\DATA\\*.* D:\\\nASK=Y\n", "t");
  // Asserted, since the next line indexes the first box.
  ASSERT_EQ(r.t.ui.boxes.size(), 1u);
  EXPECT_NE(r.t.ui.boxes[0].text.find("Script execution has been abandoned."), std::string::npos);
  EXPECT_FALSE(r.t.main().chkAsk.value());
  EXPECT_TRUE(r.t.p().outcome.errorReported);
}

TEST(ScriptCancel, CancelDuringAMoveEndsTheRunBeforeTheNextCommand) {
  ScriptRunner r;
  r.t.tree.Write("c/DATA/A.TXT", "a");
  r.t.tree.Write("c/DATA/B.TXT", "b");
  r.t.tree.Write("c/DATA/C.TXT", "c");
  r.t.ui.onDoEvents = [&] {
    // Clicks only while the state says a scripted move is under way, so the cancel falls inside
    // the transfer and not between two commands.
    if (r.t.state().appState == APP_STATE_SCRIPT_MOVE) r.t.main().cmdCancel.Click();
  };
  r.Run("script=t\nMOVE C:\\DATA\\*.* D:\\\nASK=Y\n", "t");
  EXPECT_FALSE(r.t.main().chkAsk.value());
  // Not all files have been moved: C.TXT is still at the source when the run ends.
  EXPECT_TRUE(r.t.tree.Exists("c/DATA/C.TXT"));
  EXPECT_EQ(r.t.state().appState, APP_STATE_IDLE);
}

TEST(ScriptCancel, CancelEndsAnEndlessLoopThatTouchesNoControl) {
  ScriptRunner r;
  r.StartLog();
  r.t.ui.onDoEvents = [&] {
    if (r.t.ui.doEventsCalls == 50) r.t.main().cmdCancel.Click();
  };
  r.Run("script=t\nlabel=again\nBEEP\nGOTO=again\n", "t");
  // Input is let through before every command, so the 50th call stops the 50th command.
  EXPECT_EQ(r.t.ui.doEventsCalls, 50);
  // The first command is the label line, and GOTO then goes on behind it, so BEEP and GOTO
  // alternate: beeps are commands 2, 4 and so on up to 48, which makes 24. The 50th would have
  // been the next beep.
  EXPECT_EQ(r.system.beeps, 24);
  EXPECT_EQ(r.t.state().appState, APP_STATE_IDLE);
  EXPECT_TRUE(Has(r.LogLines(), "Operation cancelled by user"));
}

TEST(ScriptCancel, ACancelThatCameBeforeTheRunStopsItBeforeItsFirstCommand) {
  ScriptRunner r;
  r.StartLog();
  r.t.tree.Write("c/DATA/A.TXT", "a");
  // A signal that arrived during start-up is passed on at the first chance.
  r.t.ui.onDoEvents = [&] {
    if (r.t.ui.doEventsCalls == 1) r.t.main().cmdCancel.Click();
  };
  r.Run("script=t\nMOVE C:\\DATA\\*.* D:\\\nPRINT=after\n", "t");
  EXPECT_TRUE(r.t.tree.Exists("c/DATA/A.TXT"));
  EXPECT_FALSE(r.t.tree.Exists("d/A.TXT"));
  EXPECT_TRUE(r.t.p().outcome.cancelled);
  // The header line is logged before input is first let through, so a run cancelled this early
  // still leaves a trace of having been asked for.
  EXPECT_TRUE(InOrder(r.LogLines(), {"Executing script:\tt", "Operation cancelled by user"}));
  EXPECT_FALSE(Has(r.LogLines(), "after"));
}

TEST(ScriptRun, SetLabelIsForgottenBetweenRuns) {
  ScriptRunner r;
  // The text does hold label=x, so if the setting of script a survived into the second run,
  // GOTOLABEL would jump there quietly and no box would appear.
  const std::string scripts = "script=a\nSETLABEL=x\nSCRIPTEND\nscript=b\nGOTOLABEL\nlabel=x\n";
  r.Run(scripts, "a");
  EXPECT_TRUE(r.t.ui.boxes.empty());
  r.Run(scripts, "b");
  EXPECT_EQ(r.BoxTexts(), std::vector<std::string>{kNoSetLabel});
}

TEST(ScriptRun, TheRunSeesTheTextAsItWasWhenItStarted) {
  ScriptRunner r;
  // Every time input is let through, the editor's text is replaced by one with an unknown command.
  // A run that read from the control would meet FROB and show a box instead of beeping twice.
  r.t.ui.onDoEvents = [&] { r.t.p().editor.txtEdit.SetText("script=t\r\nFROB\r\n"); };
  r.Run("script=t\nBEEP\nBEEP\n", "t");
  EXPECT_EQ(r.system.beeps, 2);
  EXPECT_TRUE(r.t.ui.boxes.empty());
}

// ---------------------------------------------------------------------------
// Logging commands.

TEST(ScriptLogging, LogStartWithALogOpenRecreatesTheFile) {
  ScriptRunner r;
  r.StartLog();
  r.Run("script=t\nPRINT=before\nLOGSTART\nPRINT=after\nSCRIPTEND\n", "t");
  std::vector<std::string> lines = r.LogLines();
  ASSERT_FALSE(lines.empty());
  // The first line of the file is the script's own start line: the interactive start line and
  // "before" went with the old file.
  EXPECT_EQ(lines[0], "Log started:\t<when>\tby script");
  EXPECT_FALSE(Has(lines, "before"));
  EXPECT_TRUE(InOrder(lines, {"after"}));
  EXPECT_EQ(r.t.main().lblScripts.caption(), "Scri&pts:");  // Execute gives it back
  // LOGSTART recreates the file, yet the state afterwards is append, the same as after
  // LOGAPPENDSTART.
  EXPECT_EQ(r.t.state().logState, LOG_STATE_APPEND);
  EXPECT_TRUE(r.t.main().chkLog.value());
}

TEST(ScriptLogging, LogAppendStartKeepsTheStopLineAndAppends) {
  ScriptRunner r;
  r.StartLog();
  r.Run("script=t\nPRINT=before\nLOGAPPENDSTART\nPRINT=after\nSCRIPTEND\n", "t");
  // The old log is closed properly first, with its stop line and an empty line, and only then does
  // the new section begin in the same file.
  EXPECT_TRUE(InOrder(r.LogLines(), {"Log started:\t<when>\tinteractively", "before",
                                     "Log stopped:\t<when>\tinteractively", "",
                                     "Log started:\t<when>\tby script", "after"}));
  EXPECT_EQ(r.t.state().logState, LOG_STATE_APPEND);
}

TEST(ScriptLogging, LogStartWithoutALogOpenStartsOneAndShowsLogging) {
  ScriptRunner r;
  std::string captionDuringRun;
  // The caption is restored when the run ends, so it has to be read from inside; each call
  // overwrites the last, and the final one during the run is what gets compared.
  r.t.ui.onDoEvents = [&] { captionDuringRun = r.t.main().lblScripts.caption(); };
  r.Run("script=t\nLOGSTART\n", "t");
  EXPECT_EQ(captionDuringRun, "Logging:");
  EXPECT_TRUE(r.t.main().chkLog.value());
  EXPECT_TRUE(InOrder(r.LogLines(), {"Log started:\t<when>\tby script"}));
}

TEST(ScriptLogging, LogStopWritesItsLineAndClearsLog) {
  ScriptRunner r;
  r.StartLog();
  // The second LOGSTOP finds no log open and must pass without a box, as PRINT does.
  r.Run("script=t\nLOGSTOP\nPRINT=not logged\nLOGSTOP\n", "t");
  std::vector<std::string> lines = r.LogLines();
  EXPECT_TRUE(InOrder(lines, {"Executing script:\tt", "Log stopped:\t<when>\tby script", ""}));
  EXPECT_FALSE(Has(lines, "not logged"));
  EXPECT_FALSE(r.t.main().chkLog.value());
  EXPECT_FALSE(r.t.p().log.file);
  EXPECT_TRUE(r.t.ui.boxes.empty());
}

TEST(ScriptLogging, AFailedPrintIsShownAndTheRunGoesOn) {
  ScriptRunner r;
  r.StartLog();
  // Armed after StartLog, so that the log opens normally and the writes of the run are the ones
  // that fail.
  r.t.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL, "MIVEXWIN.LOG");
  r.Run("script=t\nPRINT=lost\nASK=Y\nSCRIPTEND\n", "t");
  std::vector<std::string> boxes = r.BoxTexts();
  // A lower bound only, because later log lines of the run may fail with boxes of their own; the
  // first two are the ones compared.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], kLogWriteError);  // "Executing script:"
  EXPECT_EQ(boxes[1], kLogWriteError);  // PRINT
  EXPECT_TRUE(r.t.main().chkAsk.value());
  // The run goes on, but an unattended run does not end as a success.
  EXPECT_TRUE(r.t.p().outcome.errorReported);
}

}  // namespace
}  // namespace mivex
