// The script editor's handlers: its load, the menu enabling update, printing,
// saving, leaving the editor, closing it (which ends the program) and the
// clipboard commands.
#include "core/models/editor/editor_behaviour.h"

#include <string>

#include "base/text.h"
#include "core/models/editor/editor_dialogs.h"
#include "core/models/help.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"
#include "core/script/scripts_file.h"
#include "core/start_up.h"

namespace mivex {

namespace {

void OnEditorPrint(Program& program) {
  // A failed job loses nothing: the text stays in the editor as it was.
  std::string error = program.ui.PrintText(program.editor.txtEdit.text());
  if (!error.empty()) program.ui.MessageBox(error, MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
}

void OnEditorCopy(Program& program) {
  program.ui.SetClipboardText(program.editor.txtEdit.selectedText());
}

void OnEditorCut(Program& program) {
  OnEditorCopy(program);
  program.editor.txtEdit.ReplaceSelection("");
}

void OnEditorPaste(Program& program) {
  std::string pasted = program.ui.ClipboardHasText() ? program.ui.ClipboardText() : std::string();
  // The scripts text keeps CR LF line ends whatever the clipboard's owner used.
  // A paste that would pass the text box's maximum length is refused by the box.
  program.editor.txtEdit.ReplaceSelection(text::ToCrLf(pasted));
}

void OnEditorSelectAll(Program& program) {
  TextBox& txtEdit = program.editor.txtEdit;
  txtEdit.SetSelection(0, MAX_SCRIPTS_LENGTH);  // the box limits it to the text
  program.ui.SetClipboardText(txtEdit.text());
}

}  // namespace

void WireEditor(Program& program) {
  EditorWindow& editor = program.editor;
  Program* p = &program;

  editor.txtEdit.onChange = [p] { p->state.scriptsChanged = true; };
  editor.mnuFile.onOpen = [p] { SetEditMenus(*p); };
  editor.mnuEdit.onOpen = [p] { SetEditMenus(*p); };

  editor.mnuPrint.onClick = [p] { OnEditorPrint(*p); };
  editor.mnuSave.onClick = [p] { OnEditorSave(*p); };
  editor.mnuExit.onClick = [p] { OnEditorExit(*p); };
  editor.mnuCopy.onClick = [p] { OnEditorCopy(*p); };
  editor.mnuCut.onClick = [p] { OnEditorCut(*p); };
  editor.mnuPaste.onClick = [p] { OnEditorPaste(*p); };
  editor.mnuFind.onClick = [p] { FindInEditor(*p, true); };
  editor.mnuFindNext.onClick = [p] { FindInEditor(*p, false); };
  editor.mnuSelectAll.onClick = [p] { OnEditorSelectAll(*p); };
  editor.mnuHelpHelp.onClick = [p] { ShowHelpContents(*p); };
  editor.mnuAbout.onClick = [p] { ShowAboutBox(*p); };

  editor.onCloseRequest = [p] { OnEditorCloseRequest(*p); };
  editor.onHelp = [p](int context) { OnHelpKey(*p, context, "editor"); };

  WireFindDialog(program);
  WireAboutBox(program);
}

void LoadEditor(Program& program) {
  SharedState& state = program.state;
  EditorWindow& editor = program.editor;

  state.appState = APP_STATE_READ_SCRIPTS;
  ReadScriptsFile(program);
  // The load is not an edit: there is nothing to undo.
  editor.txtEdit.ForgetHistory();
  state.appState = APP_STATE_EDIT;

  int screenWidth = program.ui.ScreenWidthTwips();
  int screenHeight = program.ui.ScreenHeightTwips();
  // The window's size counts its frame, as the face reports it.
  if (state.editMax) {
    // Covers the screen without being put in the maximized state.
    editor.Move(0, 0, screenWidth - editor.frameWidth(), screenHeight - editor.frameHeight());
  } else {
    editor.Move((screenWidth - editor.width()) / 2, (screenHeight - editor.height()) / 4);
  }
}

void SetEditMenus(Program& program) {
  EditorWindow& editor = program.editor;
  bool hasText = !editor.txtEdit.text().empty();
  editor.mnuFind.SetEnabled(hasText);
  editor.mnuSave.SetEnabled(hasText);
  editor.mnuPrint.SetEnabled(hasText);
  editor.mnuSelectAll.SetEnabled(hasText);
  editor.mnuFindNext.SetEnabled(editor.mnuFind.enabled() && !program.state.findText.empty());
  editor.mnuPaste.SetEnabled(program.ui.ClipboardHasText());
  editor.mnuCopy.SetEnabled(editor.txtEdit.selLength() > 0);
  editor.mnuCut.SetEnabled(editor.mnuCopy.enabled());
}

void OnEditorSave(Program& program) {
  program.state.appState = APP_STATE_SAVE_SCRIPTS;
  WriteScriptsFile(program);
  // What was saved is where undoing stops.
  program.editor.txtEdit.ForgetHistory();
  program.state.appState = APP_STATE_EDIT;
}

void OnEditorExit(Program& program) {
  SharedState& state = program.state;
  if (AskSaveScripts(program, MB_YESNOCANCEL) == IDCANCEL) return;

  program.editor.Hide();
  // The next Find loads the dialog afresh; findText survives.
  program.find.Hide();
  program.find.loaded = false;

  state.prevAppState = APP_STATE_EDIT;
  state.appState = APP_STATE_IDLE;
  SetControlStates(program);
  program.main.Show();
  program.main.Activate();
}

void OnEditorCloseRequest(Program& program) {
  // The window stays open unless the program ends here.
  if (program.ui.MessageBox("Exit mivex?", MB_YESNO | MB_ICONQUESTION, PROGRAM_TITLE) != IDYES) {
    return;
  }
  AskSaveScripts(program, MB_YESNO);  // whatever the answer, the program ends
  // The same road out as the main window's Exit: the "by program" line when
  // logging, all files closed, the help viewer released.
  ShutDown(program);
}

}  // namespace mivex
