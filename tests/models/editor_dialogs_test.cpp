// The find dialog and its search in the editor's text, and the About box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/editor/editor_behaviour.h"
#include "core/models/main/main_window_behaviour.h"
#include "tests/support/test_program.h"

namespace mivex {
namespace {

using testing::TestProgram;

// Positions count CR LF as two characters: "SCRIPT=Other" starts at 41.
constexpr char kScripts[] =
    "script=Nightly\r\n"  // 0
    "COPY C:\\DATA\r\n"   // 16
    "SCRIPTEND\r\n"       // 30
    "SCRIPT=Other\r\n"    // 41
    "SCRIPTEND\r\n";      // 55
// Found by adding line lengths, each with 2 for CR LF: 14 + 2 = 16, then 12 + 2 gives 30, then 9 +
// 2 gives 41. The header line, 12 + 2, brings the second SCRIPTEND to 55. A change to kScripts
// moves these and the plain numbers 16 and 30 used further down.
constexpr size_t kOtherHeader = 41;
constexpr size_t kSecondEnd = 55;

// What the find dialog showed when it came up.
struct Shown {
  // Copies, because the dialog's own values change as soon as the answer is typed.
  std::string text;
  size_t selStart = 0, selLength = 0;
  int left = 0, top = 0;
};

// Answers the find dialog: types text (unless null) and presses Okay, or Cancel.
class FindAnswers {
 public:
  // The handler stands in for the user while the dialog is up. Answers must be queued before the
  // call that shows the dialog; a showing with none left fails. The handler keeps a pointer to
  // this object, which therefore has to live as long as dialogs may be shown.
  explicit FindAnswers(TestProgram& t) : t_(t) {
    t.ui.onShowModal = [this](Form& form) {
      FindDialog& find = t_.p().find;
      ASSERT_EQ(&form, &find);
      ASSERT_TRUE(find.visible());
      const TextBox& box = find.txtFind;
      // Recorded before anything is typed, so cases see what the dialog offered and what it had
      // selected.
      shown.push_back({box.text(), box.selStart(), box.selLength(), find.left(), find.top()});
      ASSERT_FALSE(answers_.empty());
      auto [text, okay] = answers_.front();
      answers_.erase(answers_.begin());
      // Null keeps the offered text, whereas an empty string empties the box, which is a case of
      // its own.
      if (text != nullptr) find.txtFind.SetText(text);
      (okay ? find.cmdOkay : find.cmdCancel).Click();
      EXPECT_FALSE(find.visible());
    };
  }
  void Okay(const char* typed = nullptr) { answers_.push_back({typed, true}); }
  void Cancel() { answers_.push_back({nullptr, false}); }
  std::vector<Shown> shown;

 private:
  TestProgram& t_;
  std::vector<std::pair<const char*, bool>> answers_;
};

// The file is in place before the editor loads, and the state is set before SetControlStates works
// on the buttons, so the click on Edit comes last. The closing \a line follows kScripts and leaves
// the positions above as they are.
void StartEditing(TestProgram& t) {
  t.tree.Write("config/mivex/MIVEXWIN.INI", std::string(kScripts) + "\a\r\n");
  LoadEditor(t.p());
  t.state().appState = APP_STATE_IDLE;
  SetControlStates(t.p());
  t.main().cmdEdit.Click();
}

void ExpectSelection(const TextBox& box, size_t start, size_t length) {
  EXPECT_EQ(box.selStart(), start);
  EXPECT_EQ(box.selLength(), length);
}

TEST(FindDialog, FirstFindOffersScriptHeadersAndFindsTheFirst) {
  TestProgram t;
  StartEditing(t);
  FindAnswers answers(t);
  answers.Okay();

  // Calls the handler itself, so the menu item's enabled state plays no part.
  t.p().editor.mnuFind.onClick();

  ASSERT_EQ(answers.shown.size(), 1u);
  EXPECT_EQ(answers.shown[0].text, "script=");
  EXPECT_EQ(answers.shown[0].selStart, 0u);
  EXPECT_EQ(answers.shown[0].selLength, 7u);
  // Centred on a screen of 1024 by 768 pixels at 15 units each: (15360 - 3012) / 2 = 6174 from the
  // left, and (11520 - 1092) / 2 = 5214 from the top.
  EXPECT_EQ(answers.shown[0].left, (1024 * 15 - 3012) / 2);
  EXPECT_EQ(answers.shown[0].top, (768 * 15 - 1092) / 2);
  EXPECT_EQ(t.state().findText, "script=");
  ExpectSelection(t.p().editor.txtEdit, 0, 7);
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST(FindDialog, IgnoresLetterCaseAndCountsLineEndsAsTwoCharacters) {
  TestProgram t;
  StartEditing(t);
  FindAnswers answers(t);
  answers.Okay("other");

  FindInEditor(t.p(), true);

  // "Other" follows the seven characters of "SCRIPT=", so it begins at 48. A count of one
  // character for each line end would give 45.
  ExpectSelection(t.p().editor.txtEdit, kOtherHeader + 7, 5);
  EXPECT_FALSE(t.state().scriptsChanged);
}

// "Nightly" stands at 7 and the search starts near 55. It does not wrap round to the top, so the
// user gets a message and the selection stays.
TEST(FindDialog, TextOnlyBeforeTheSearchStartIsNotFound) {
  TestProgram t;
  StartEditing(t);
  TextBox& txtEdit = t.p().editor.txtEdit;
  txtEdit.SetSelection(kSecondEnd, 3);
  FindAnswers answers(t);
  answers.Okay("Nightly");

  FindInEditor(t.p(), true);

  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Nightly\n\nText not found.");
  EXPECT_EQ(t.ui.boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(t.ui.boxes[0].caption, "mivex - find");
  ExpectSelection(txtEdit, kSecondEnd, 3);  // left as it was
}

// With the caret at 42 the search begins at 41 and finds the header there. Starting at the caret
// itself would miss it, and no other "script=" follows.
TEST(FindDialog, SearchBeginsOneCharacterBeforeTheCaret) {
  TestProgram t;
  StartEditing(t);
  TextBox& txtEdit = t.p().editor.txtEdit;
  txtEdit.SetSelection(kOtherHeader + 1, 0);  // the caret just after the "S" of the header
  FindAnswers answers(t);
  answers.Okay("script=");

  FindInEditor(t.p(), true);

  ExpectSelection(txtEdit, kOtherHeader, 7);
}

TEST(FindDialog, CancelOrAnEmptyBoxSearchesNothingAndDisablesFindNext) {
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "Okay with an empty box");
    TestProgram t;
    StartEditing(t);
    TextBox& txtEdit = t.p().editor.txtEdit;
    txtEdit.SetSelection(3, 2);
    FindAnswers answers(t);
    // A successful search first, so that there is a remembered text and an enabled Find Next for
    // the second dialog to clear.
    answers.Okay("COPY");
    FindInEditor(t.p(), true);
    ASSERT_EQ(t.state().findText, "COPY");
    // The menu item does not follow findText by itself; it is brought up to date here and again
    // after the second dialog.
    SetEditMenus(t.p());
    ASSERT_TRUE(t.p().editor.mnuFindNext.enabled());
    // The search moved the selection to COPY, so it is put back to make a stray search visible.
    txtEdit.SetSelection(3, 2);

    if (cancel) {
      answers.Cancel();
    } else {
      answers.Okay("");
    }
    FindInEditor(t.p(), true);

    EXPECT_EQ(t.state().findText, "");
    ExpectSelection(txtEdit, 3, 2);
    EXPECT_TRUE(t.ui.boxes.empty());
    SetEditMenus(t.p());
    EXPECT_FALSE(t.p().editor.mnuFindNext.enabled());
  }
}

// Find Next starts beyond the selected match, otherwise it would find the one at 30 again. From
// there it reaches 55, and the third search reports failure and keeps that selection.
TEST(FindDialog, FindNextMovesPastTheSelectedOccurrenceWithoutWrapping) {
  TestProgram t;
  StartEditing(t);
  TextBox& txtEdit = t.p().editor.txtEdit;
  FindAnswers answers(t);
  answers.Okay("scriptend");
  FindInEditor(t.p(), true);
  ExpectSelection(txtEdit, 30, 9);
  // Enables Find Next now that there is a text to look for, since the clicks below go through the
  // menu item.
  SetEditMenus(t.p());

  t.p().editor.mnuFindNext.Click();
  ExpectSelection(txtEdit, kSecondEnd, 9);
  EXPECT_TRUE(t.ui.boxes.empty());

  t.p().editor.mnuFindNext.Click();
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "scriptend\n\nText not found.");
  ExpectSelection(txtEdit, kSecondEnd, 9);
  EXPECT_EQ(answers.shown.size(), 1u);  // Find Next shows no dialog
}

TEST(FindDialog, SecondFindOffersTheLastTextAndExitStartsAfresh) {
  TestProgram t;
  StartEditing(t);
  FindAnswers answers(t);
  answers.Okay("COPY");
  FindInEditor(t.p(), true);
  t.p().find.cmdOkay.SetFocus();  // where a user's click left the focus

  answers.Cancel();
  FindInEditor(t.p(), true);
  ASSERT_EQ(answers.shown.size(), 2u);
  EXPECT_EQ(answers.shown[1].text, "COPY");
  // The whole text is selected again although the focus had been left on the okay button, so
  // typing replaces it.
  EXPECT_EQ(answers.shown[1].selLength, 4u);

  // Leaving the editor unloads the dialog; the search text survives until it loads.
  answers.Okay("Other");
  FindInEditor(t.p(), true);
  t.p().editor.mnuExit.Click();
  EXPECT_EQ(t.state().findText, "Other");
  t.main().cmdEdit.Click();
  // Back to the top, so that the search covers the text before "Other" as well.
  t.p().editor.txtEdit.SetSelection(0, 0);
  // Searches with the remembered text and shows no dialog; no answer is queued, so a dialog here
  // would fail the case.
  FindInEditor(t.p(), false);
  ExpectSelection(t.p().editor.txtEdit, kOtherHeader + 7, 5);

  answers.Cancel();
  FindInEditor(t.p(), true);
  // The reloaded dialog offers its first text again, not the "Other" that was still remembered.
  EXPECT_EQ(answers.shown.back().text, "script=");
  EXPECT_EQ(answers.shown.back().selLength, 7u);
}

// The keys go through the form as a user's would. Enter must have the full effect of Okay,
// selecting COPY at 16, and Escape that of Cancel, which empties the remembered text.
TEST(FindDialog, EnterAndEscapeClickOkayAndCancel) {
  TestProgram t;
  StartEditing(t);
  t.ui.onShowModal = [&t](Form& form) {
    FindDialog& find = t.p().find;
    find.txtFind.SetText("COPY");
    EXPECT_TRUE(form.PressKey(Key::kEnter));
  };
  FindInEditor(t.p(), true);
  EXPECT_EQ(t.state().findText, "COPY");
  ExpectSelection(t.p().editor.txtEdit, 16, 4);

  t.ui.onShowModal = [](Form& form) { EXPECT_TRUE(form.PressKey(Key::kEscape)); };
  FindInEditor(t.p(), true);
  EXPECT_EQ(t.state().findText, "");
}

TEST(AboutBox, ShowsTheProductLineAndTheNoticeModally) {
  TestProgram t;
  StartEditing(t);
  AboutBox& about = t.p().about;
  int shownModally = 0;
  // Serves both showings below, from the editor's menu and from the main window. Clicking Okay in
  // here closes the box, as the user would while it is up.
  t.ui.onShowModal = [&](Form& form) {
    ASSERT_EQ(&form, &about);
    ++shownModally;
    // Centred like the find dialog: (15360 - 3852) / 2 = 5754 and (11520 - 3756) / 2 = 3882.
    EXPECT_EQ(about.left(), (1024 * 15 - 3852) / 2);
    EXPECT_EQ(about.top(), (768 * 15 - 3756) / 2);
    about.cmdOkay.Click();
    EXPECT_FALSE(about.visible());
  };

  t.p().editor.mnuAbout.Click();

  EXPECT_EQ(shownModally, 1);
  EXPECT_EQ(about.pnlProduct.caption(), "mivex  v2.22");
  const std::string& notice = about.pnlAuthor.caption();
  std::vector<std::string> lines;
  // Splits the notice at its line feeds and keeps empty lines: "a\n\nb" would give three. At the
  // last line find returns npos, so substr takes the rest, and the loop ends after that line is
  // stored.
  for (size_t start = 0;;) {
    size_t end = notice.find('\n', start);
    lines.push_back(notice.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 7u) << notice;
  EXPECT_NE(lines[0].find("the mivex contributors"), std::string::npos);
  // The licence the package and --version state, and nothing that contradicts it.
  EXPECT_EQ(lines[1] + " " + lines[2],
            "Free software under the GNU GPL, version 3 or later; NO WARRANTY.");
  EXPECT_EQ(notice.find("rights reserved"), std::string::npos);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[5], "");
  EXPECT_TRUE(lines[6].ends_with("@example.org"));
  EXPECT_TRUE(t.p().editor.visible());

  // The main window's About shows the same box.
  t.main().cmdAbout.Click();
  EXPECT_EQ(shownModally, 2);
}

// F1 opens help and must leave the box up, so that Escape still has something to close.
TEST(AboutBox, KeysCloseItAndF1OnOkayOpensHelp) {
  TestProgram t;
  AboutBox& about = t.p().about;
  t.ui.onShowModal = [&](Form&) {
    EXPECT_TRUE(about.PressKey(Key::kF1));
    EXPECT_TRUE(about.visible());
    EXPECT_TRUE(about.PressKey(Key::kEscape));
    EXPECT_FALSE(about.visible());
  };
  ShowAboutBox(t.p());
  EXPECT_EQ(t.ui.helpShown.size(), 1u);
}

}  // namespace
}  // namespace mivex
