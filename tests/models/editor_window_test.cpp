// The script editor over a real scripts file in a temporary tree: its load, the
// menu enabling update, Save, Exit, the close box that ends the program, the
// clipboard commands, Print and Help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/models/editor/editor_behaviour.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/start_up.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

constexpr char kScripts[] =
    "script=Nightly\r\n"
    "COPY C:\\DATA\\*.* D:\\BACKUP\r\n"
    "SCRIPTEND\r\n"
    "script=Other\r\n"
    "SCRIPTEND\r\n";

// Relative to the temporary tree. The tests write the file here before LoadEditor runs and read it
// back here after a save.
constexpr char kScriptsFile[] = "config/mivex/MIVEXWIN.INI";

// Loads the editor from a scripts file holding text, as start-up does, and shows
// it as the main window's Edit button does.
void StartEditing(TestProgram& t, const std::string& text) {
  // In the file the text is followed by a BEL character and CR LF. That ending belongs to the file
  // alone: loading strips it from the text box and saving appends it again, so expected file
  // contents below are always the text plus "\a\r\n".
  t.tree.Write(kScriptsFile, text + "\a\r\n");
  LoadEditor(t.p());
  // LoadEditor leaves the state at APP_STATE_EDIT, in which the enabling update disables the Edit
  // button. The state has to be idle, and the update run after that, before Edit can be clicked.
  t.state().appState = APP_STATE_IDLE;
  SetControlStates(t.p());
  t.main().cmdEdit.Click();
}

// An edit as typing makes it: appended at the end of the text.
void Type(TextBox& box, const std::string& typed) {
  // A selection of length 0 at the end makes ReplaceSelection insert there instead of overwriting
  // text.
  box.SetSelection(box.text().size(), 0);
  // A failed ASSERT returns from this helper only. The calling test records the failure but
  // carries on.
  ASSERT_TRUE(box.ReplaceSelection(typed));
}

// Calls LoadEditor directly, not StartEditing, because the state it leaves behind is checked here
// before anything else changes it.
TEST(EditorLoad, ReadsTheScriptsFileAndFillsTheScriptList) {
  TestProgram t;
  t.tree.Write(kScriptsFile, std::string(kScripts) + "\a\r\n");

  LoadEditor(t.p());

  EXPECT_EQ(t.p().editor.txtEdit.text(), kScripts);
  // Filling the text box during the load must not count as an edit, or the first Exit would ask
  // about saving.
  EXPECT_FALSE(t.state().scriptsChanged);
  EXPECT_EQ(t.state().appState, APP_STATE_EDIT);
  // The list holds what follows "script=" on each such line, in file order.
  EXPECT_EQ(t.main().cboScripts.items(), (std::vector<std::string>{"Nightly", "Other"}));
  EXPECT_FALSE(t.p().editor.visible());
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST(EditorLoad, PlacesTheWindowCentredOrCoveringTheScreen) {
  struct Case {
    bool editMax;
    int left, top, width, height;
  };
  // The window's frame (borders, title and menu bar) counts in its size.
  const int frameWidth = 4 * 15, frameHeight = 44 * 15;
  // Design size: left is (15360 - 9468 - 60) / 2 = 2916 and top is (11520 - 3732 - 660) / 4 =
  // 1782, so a quarter of the free height lies above the window. With editMax the client area is
  // the screen less the frame, 15300 by 10860, at 0, 0.
  const int screenWidth = 1024 * 15, screenHeight = 768 * 15;
  for (const Case& c : {Case{false, (screenWidth - 9468 - frameWidth) / 2,
                             (screenHeight - 3732 - frameHeight) / 4, 9468, 3732},
                        Case{true, 0, 0, screenWidth - frameWidth, screenHeight - frameHeight}}) {
    SCOPED_TRACE(c.editMax ? "EditMax" : "design size");
    TestProgram t;
    t.state().editMax = c.editMax;
    // The frame size and editMax must both be set before LoadEditor, which works out the placement
    // from them.
    t.p().editor.SetFrameSize(frameWidth, frameHeight);
    LoadEditor(t.p());
    const EditorWindow& editor = t.p().editor;
    EXPECT_EQ(editor.left(), c.left);
    EXPECT_EQ(editor.top(), c.top);
    EXPECT_EQ(editor.clientWidth(), c.width);
    EXPECT_EQ(editor.clientHeight(), c.height);
  }
}

// Each row sets the four inputs of the update, opens a menu to run it and compares the enabled
// states.
TEST(EditorMenus, FollowTheTextSelectionClipboardAndSearchText) {
  struct Case {
    const char* name;
    const char* text;
    size_t selectionLength;
    bool clipboardHasText;
    const char* findText;
    // From here on the fields are expected results; the ones above are inputs.
    bool textItems;  // Print, Save, Find and Select All
    bool findNext, paste, copyAndCut;
  };
  // The first row has every condition met, and each later row takes away what its name says. Empty
  // text also leaves nothing to select, so it switches off Copy and Cut together with the text
  // items; Paste depends on the clipboard alone.
  const Case cases[] = {
      {"everything on", kScripts, 6, true, "script=", true, true, true, true},
      {"empty text", "", 0, true, "script=", false, false, true, false},
      {"no selection", kScripts, 0, true, "script=", true, true, true, false},
      {"clipboard without text", kScripts, 6, false, "script=", true, true, false, true},
      {"no search text", kScripts, 6, true, "", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    StartEditing(t, c.text);
    EditorWindow& editor = t.p().editor;
    editor.txtEdit.SetSelection(0, c.selectionLength);
    // Set after StartEditing, so that only the menu opening below can bring these values into the
    // items.
    t.ui.clipboardHasText = c.clipboardHasText;
    t.state().findText = c.findText;

    // Opening either menu runs the update; the states then stay until the next one.
    editor.mnuEdit.onOpen();
    for (MenuItem* item :
         {&editor.mnuPrint, &editor.mnuSave, &editor.mnuFind, &editor.mnuSelectAll}) {
      EXPECT_EQ(item->enabled(), c.textItems) << item->name();
    }
    EXPECT_EQ(editor.mnuFindNext.enabled(), c.findNext);
    EXPECT_EQ(editor.mnuPaste.enabled(), c.paste);
    EXPECT_EQ(editor.mnuCopy.enabled(), c.copyAndCut);
    EXPECT_EQ(editor.mnuCut.enabled(), c.copyAndCut);

    // With the clipboard flag turned round, Paste keeps its old state until a menu opens. In the
    // first row it stays enabled although the clipboard has lost its text, and opening File, not
    // Edit, then disables it: both menus run the same update.
    t.ui.clipboardHasText = !c.clipboardHasText;
    EXPECT_EQ(editor.mnuPaste.enabled(), c.paste);
    editor.mnuFile.onOpen();
    EXPECT_EQ(editor.mnuPaste.enabled(), !c.paste);
  }
}

TEST(EditorSave, WritesTheTextAndReturnsToEditing) {
  TestProgram t;
  StartEditing(t, kScripts);
  EditorWindow& editor = t.p().editor;
  Type(editor.txtEdit, "script=Added\r\n");
  EXPECT_TRUE(t.state().scriptsChanged);
  // Stands in for opening a menu: the items take their enabled state from this update, and Save
  // needs a text that is not empty.
  SetEditMenus(t.p());

  editor.mnuSave.Click();

  // The added script comes before the ending, which is written once, after the whole text.
  EXPECT_EQ(t.tree.Read(kScriptsFile), std::string(kScripts) + "script=Added\r\n\a\r\n");
  EXPECT_FALSE(t.state().scriptsChanged);
  EXPECT_EQ(t.state().appState, APP_STATE_EDIT);
  // Saving also refills the main window's script list, so the new script can be chosen without a
  // restart.
  EXPECT_EQ(t.main().cboScripts.items().back(), "Added");
  EXPECT_TRUE(editor.visible());
}

// Runs Exit once for each answer to the save question. Yes and No both close the editor and clear
// the changed flag, and only Yes writes the file; Cancel calls the exit off and keeps the flag.
TEST(EditorExit, ChangedTextAnsweredYesNoOrCancel) {
  struct Case {
    int answer;
    bool saved, editorShown, stillChanged;
  };
  for (const Case& c : {Case{IDYES, true, false, false}, Case{IDNO, false, false, false},
                        Case{IDCANCEL, false, true, true}}) {
    SCOPED_TRACE(c.answer);
    TestProgram t;
    StartEditing(t, kScripts);
    EditorWindow& editor = t.p().editor;
    Type(editor.txtEdit, "SCRIPTEND\r\n");
    const std::string edited = editor.txtEdit.text();
    // Answers are queued before the click, because the question is asked and answered while Click
    // runs.
    t.ui.Answer({c.answer});

    editor.mnuExit.Click();

    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_EQ(t.ui.boxes[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    // After No the file still holds the original text while the text box keeps the edit, so the
    // two differ from here on.
    EXPECT_EQ(t.tree.Read(kScriptsFile), (c.saved ? edited : std::string(kScripts)) + "\a\r\n");
    EXPECT_EQ(t.state().scriptsChanged, c.stillChanged);
    EXPECT_EQ(editor.visible(), c.editorShown);
    EXPECT_EQ(editor.txtEdit.text(), edited);  // never restored from the file
    if (c.editorShown) {
      EXPECT_EQ(t.state().appState, APP_STATE_EDIT);
      // After Cancel the editor is still open, so the checks below, which need the main window
      // back in use, do not apply.
      continue;
    }
    EXPECT_EQ(t.state().appState, APP_STATE_IDLE);
    EXPECT_EQ(t.main().focused(), &t.main().cboScripts);  // back from the editor
    EXPECT_TRUE(t.main().visible());
    EXPECT_TRUE(t.main().cmdEdit.enabled());

    // The next Edit shows the same text, and leaving again asks nothing.
    t.main().cmdEdit.Click();
    EXPECT_TRUE(editor.visible());
    EXPECT_EQ(editor.txtEdit.text(), edited);
    editor.mnuExit.Click();
    // Still the one box from the first Exit: the flag was cleared then and nothing has been typed
    // since.
    EXPECT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_FALSE(editor.visible());
  }
}

TEST(EditorExit, UnloadsTheFindDialogButKeepsTheSearchText) {
  TestProgram t;
  StartEditing(t, kScripts);
  // Marks the dialog as loaded directly, without going through the Find menu.
  t.p().find.loaded = true;
  t.state().findText = "COPY";

  t.p().editor.mnuExit.Click();

  EXPECT_TRUE(t.ui.boxes.empty());  // unchanged text is not asked about
  EXPECT_FALSE(t.p().find.loaded);
  EXPECT_EQ(t.state().findText, "COPY");
}

// No to the first question stops the close before the save question, so one box is shown and one
// queued answer is enough.
TEST(EditorClose, AnsweredNoLeavesEverythingAsItWas) {
  TestProgram t;
  StartEditing(t, kScripts);
  EditorWindow& editor = t.p().editor;
  Type(editor.txtEdit, "SCRIPTEND\r\n");
  t.ui.Answer({IDNO});

  // Runs the handler of the close box. Unlike the Exit item, which goes back to the main window,
  // it asks about ending the whole program.
  editor.onCloseRequest();

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Exit mivex?");
  EXPECT_EQ(t.ui.boxes[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
  EXPECT_TRUE(editor.visible());
  EXPECT_TRUE(t.state().scriptsChanged);
  EXPECT_FALSE(t.ui.endedProgram);
  EXPECT_FALSE(t.p().ended);
  EXPECT_EQ(t.state().appState, APP_STATE_EDIT);
}

// The answers are used in order: the first confirms the end of the program, the second decides
// about saving. Both rounds end the program; they differ only in what the scripts file holds
// afterwards.
TEST(EditorClose, AnsweredYesSavesOnRequestLogsAndEndsTheProgram) {
  for (int saveAnswer : {IDYES, IDNO}) {
    SCOPED_TRACE(saveAnswer);
    TestProgram t;
    StartEditing(t, kScripts);
    SetDefaultLogPath(t.p());
    // The log path has to be set before logging is ticked.
    t.main().chkLog.SetValue(true);
    EditorWindow& editor = t.p().editor;
    Type(editor.txtEdit, "script=Added\r\n");
    const std::string edited = editor.txtEdit.text();
    t.ui.Answer({IDYES, saveAnswer});

    editor.onCloseRequest();

    ASSERT_EQ(t.ui.boxes.size(), 2u);
    EXPECT_EQ(t.ui.boxes[1].style, MB_YESNO | MB_ICONQUESTION);  // no Cancel: the end is sure
    EXPECT_EQ(t.tree.Read(kScriptsFile),
              (saveAnswer == IDYES ? edited : std::string(kScripts)) + "\a\r\n");
    std::string log = t.tree.Read("bin/MIVEXWIN.LOG");
    // Only the start and the end of the log are compared: it must open with the start line and
    // close with the stop line and an empty line.
    EXPECT_TRUE(log.starts_with("Log started:\t")) << log;
    EXPECT_TRUE(log.ends_with("\tby program\r\n\r\n")) << log;
    // The test's user interface only records the end of the program and its status, so the test
    // itself runs on and can check them.
    EXPECT_TRUE(t.ui.endedProgram);
    EXPECT_EQ(t.ui.exitStatus, EXIT_OK);
    EXPECT_EQ(t.ui.helpQuits, 1);
  }
}

TEST(EditorClose, StopLineThatCannotBeWrittenIsReportedAndTheProgramStillEnds) {
  TestProgram t;
  StartEditing(t, kScripts);
  SetDefaultLogPath(t.p());
  t.main().chkLog.SetValue(true);
  // Set after logging was switched on, so the failure meets the writing done at the close.
  t.fs.Fail(FsOperation::kTextWrite, ERR_DISK_FULL);
  // Answers the exit question only. The second box is the error message, which has just an OK
  // button.
  t.ui.Answer({IDYES});

  t.p().editor.onCloseRequest();

  ASSERT_EQ(t.ui.boxes.size(), 2u);  // unchanged text: no save question
  // The log lies outside every drive: its path is shown as it is, not in upper case.
  ASSERT_TRUE(t.state().logFilePath.starts_with('/')) << t.state().logFilePath;
  EXPECT_EQ(t.ui.boxes[1].text, "Error writing log to " + t.state().logFilePath);
  EXPECT_EQ(t.ui.boxes[1].style, MB_OK | MB_ICONEXCLAMATION);
  // The failed write is reported but does not hold up the rest of the shutdown, which still tells
  // the help viewer to quit.
  EXPECT_TRUE(t.ui.endedProgram);
  EXPECT_EQ(t.ui.helpQuits, 1);
}

TEST(EditorClose, WithoutLoggingWritesNoLog) {
  TestProgram t;
  StartEditing(t, kScripts);
  t.ui.Answer({IDYES});

  t.p().editor.onCloseRequest();

  EXPECT_TRUE(t.ui.endedProgram);
  // Logging was never ticked in this test, so the close has no stop line to write and creates no
  // file.
  EXPECT_FALSE(t.tree.Exists("bin/MIVEXWIN.LOG"));
}

TEST(EditorClipboard, CopyCutAndPaste) {
  TestProgram t;
  StartEditing(t, kScripts);
  TextBox& txtEdit = t.p().editor.txtEdit;
  EditorWindow& editor = t.p().editor;
  txtEdit.SetSelection(0, 14);  // "script=Nightly"
  // Copy and Cut are enabled by a selection, so the update has to run after SetSelection.
  SetEditMenus(t.p());

  editor.mnuCopy.Click();
  EXPECT_EQ(t.ui.clipboard, "script=Nightly");
  EXPECT_FALSE(t.state().scriptsChanged);

  // No new update is needed: the items stay enabled from the last one, and there is still a
  // selection to cut.
  txtEdit.SetSelection(7, 7);  // "Nightly"
  editor.mnuCut.Click();
  EXPECT_EQ(t.ui.clipboard, "Nightly");
  EXPECT_TRUE(txtEdit.text().starts_with("script=\r\nCOPY"));
  EXPECT_TRUE(t.state().scriptsChanged);

  // A pasted text with bare LF line ends joins the text with CR LF ones.
  t.ui.SetClipboardText("Daily\nSCRIPTEND\n");
  SetEditMenus(t.p());
  editor.mnuPaste.Click();
  // The cut left the caret after "script=". The pasted lines go in there with their LF turned into
  // CR LF, and the CR LF left over from the cut first line follows them, which gives the empty
  // line before COPY.
  EXPECT_TRUE(txtEdit.text().starts_with("script=Daily\r\nSCRIPTEND\r\n\r\nCOPY"))
      << txtEdit.text();
}

// Calls the handler itself, since the update would disable Paste here and Click goes through the
// item. With no text to insert, the paste still replaces the selection, so the text then starts at
// its second line.
TEST(EditorClipboard, PasteWithoutClipboardTextRemovesTheSelection) {
  TestProgram t;
  StartEditing(t, kScripts);
  TextBox& txtEdit = t.p().editor.txtEdit;
  txtEdit.SetSelection(0, 16);  // the first line with its CR LF
  t.ui.clipboardHasText = false;
  t.p().editor.mnuPaste.onClick();  // as its shortcut would, had the update enabled it
  EXPECT_TRUE(txtEdit.text().starts_with("COPY")) << txtEdit.text();
}

TEST(EditorClipboard, PasteBeyondTheMaximumLengthIsRefused) {
  TestProgram t;
  // Leaves room for exactly five more characters.
  std::string nearlyFull(MAX_SCRIPTS_LENGTH - 5, 'x');
  StartEditing(t, nearlyFull);
  TextBox& txtEdit = t.p().editor.txtEdit;
  txtEdit.SetSelection(txtEdit.text().size(), 0);
  // Six characters are one too many. The paste is refused whole and not cut to the five that would
  // fit, so the text and the changed flag stay as they were.
  t.ui.SetClipboardText("123456");
  SetEditMenus(t.p());

  t.p().editor.mnuPaste.Click();
  EXPECT_EQ(txtEdit.text(), nearlyFull);
  EXPECT_FALSE(t.state().scriptsChanged);

  t.ui.SetClipboardText("12345");  // exactly up to the limit is taken
  t.p().editor.mnuPaste.Click();
  EXPECT_EQ(txtEdit.text().size(), static_cast<size_t>(MAX_SCRIPTS_LENGTH));
}

TEST(EditorClipboard, SelectAllSelectsAndCopiesTheWholeText) {
  TestProgram t;
  StartEditing(t, kScripts);
  // Other text goes on the clipboard first, so the last check shows that Select All copied the
  // script text itself.
  t.ui.SetClipboardText("something else");
  SetEditMenus(t.p());

  t.p().editor.mnuSelectAll.Click();

  const TextBox& txtEdit = t.p().editor.txtEdit;
  EXPECT_EQ(txtEdit.selStart(), 0u);
  EXPECT_EQ(txtEdit.selLength(), txtEdit.text().size());
  EXPECT_EQ(t.ui.clipboard, kScripts);
}

TEST(EditorPrint, SendsTheWholeTextOrShowsWhyItCouldNot) {
  TestProgram t;
  StartEditing(t, kScripts);
  SetEditMenus(t.p());
  // A selection of only "script" shows that Print sends the whole text whatever is selected.
  t.p().editor.txtEdit.SetSelection(0, 6);

  t.p().editor.mnuPrint.Click();
  EXPECT_EQ(t.ui.printed, kScripts);
  EXPECT_TRUE(t.ui.boxes.empty());

  // Empties the record of the first print and then makes the next one fail with a message, which
  // has to reach the user word for word.
  t.ui.printed.clear();
  t.ui.printError = "No printer is available.";
  t.p().editor.mnuPrint.Click();
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "No printer is available.");
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(t.ui.boxes[0].caption, "mivex");
  EXPECT_EQ(t.p().editor.txtEdit.text(), kScripts);
  EXPECT_FALSE(t.state().scriptsChanged);
}

TEST(EditorHelp, TheMenuOpensTheContentsAndF1TheEditorsSection) {
  TestProgram t;
  StartEditing(t, kScripts);
  t.p().editor.mnuHelpHelp.Click();
  EXPECT_TRUE(t.p().editor.PressKey(Key::kF1));
  ASSERT_EQ(t.ui.helpShown.size(), 2u);
  EXPECT_EQ(t.ui.helpShown[0], t.state().helpFilePath);
  // Two help calls but one section: the menu item opens the file without naming a section, and
  // only F1 adds one.
  EXPECT_EQ(t.ui.helpSections, std::vector<std::string>{"editor"});
  // The Find dialog's F1 opens the guide at Find.
  EXPECT_TRUE(t.p().find.PressKey(Key::kF1));
  EXPECT_EQ(t.ui.helpSections, (std::vector<std::string>{"editor", "find"}));
}

}  // namespace
}  // namespace mivex
