// The find dialog and the search in the editor's text.
#include <string>

#include "base/text.h"
#include "core/models/editor/editor_behaviour.h"
#include "core/models/editor/editor_dialogs.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"

namespace mivex {

namespace {

void SelectWholeText(TextBox& box) {
  box.SetSelection(0, box.text().size());
}

void LoadFindDialog(Program& program) {
  FindDialog& find = program.find;
  find.Move((program.ui.ScreenWidthTwips() - find.clientWidth()) / 2,
            (program.ui.ScreenHeightTwips() - find.clientHeight()) / 2);
  program.state.findText.clear();
  // A first search jumps to the script headers.
  find.txtFind.SetText("script=");
  find.loaded = true;
}

// Where the search begins, counted from 0. The character before the selection
// start is searched too, so that a caret just after a letter still finds a text
// that starts there; a selected occurrence of the text itself is stepped over,
// so that Find Next moves on through the text.
size_t SearchStart(const TextBox& txtEdit, const std::string& findText) {
  size_t start = txtEdit.selStart();
  if (txtEdit.selLength() == findText.size() &&
      text::EqualsNoCase(txtEdit.selectedText(), findText)) {
    return start + 1;
  }
  return start > 0 ? start - 1 : 0;
}

}  // namespace

void WireFindDialog(Program& program) {
  FindDialog& find = program.find;
  SharedState& state = program.state;
  TextBox& txtFind = find.txtFind;

  // Typing replaces the text shown.
  txtFind.onGotFocus = [&txtFind] { SelectWholeText(txtFind); };
  find.cmdOkay.onClick = [&find, &state] {
    state.findText = find.txtFind.text();
    find.Hide();
  };
  find.cmdCancel.onClick = [&find, &state] {
    state.findText.clear();
    find.Hide();
  };
  find.onCloseRequest = [&find] { find.cmdCancel.Click(); };
  find.onHelp = [p = &program](int context) { OnHelpKey(*p, context, "find"); };
}

void FindInEditor(Program& program, bool showDialog) {
  SharedState& state = program.state;
  FindDialog& find = program.find;
  TextBox& txtEdit = program.editor.txtEdit;

  if (showDialog) {
    if (!find.loaded) LoadFindDialog(program);
    // The box always opens with its text selected, also when it kept the focus.
    find.txtFind.SetFocus();
    SelectWholeText(find.txtFind);
    program.ui.ShowModal(find);
  }
  const std::string& findText = state.findText;
  if (findText.empty()) return;

  size_t hit = text::FindNoCase(txtEdit.text(), findText, SearchStart(txtEdit, findText));
  if (hit == text::npos) {
    program.ui.MessageBox(findText + LF + LF + "Text not found.", MB_OK | MB_ICONEXCLAMATION,
                          FIND_TITLE);
    return;
  }
  txtEdit.SetSelection(hit, findText.size());
}

}  // namespace mivex
