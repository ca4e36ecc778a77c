// The editor's handlers, the find dialog's search and the About box.
#pragma once

namespace mivex {

class Program;

void WireEditor(Program& program);  // also wires the find dialog and the About box

// The editor's load (once, at start-up, hidden): reads the scripts file, places the window.
void LoadEditor(Program& program);
void SetEditMenus(Program& program);
void OnEditorExit(Program& program);          // File > Exit
void OnEditorCloseRequest(Program& program);  // the close box: "Exit mivex?"
void OnEditorSave(Program& program);
void FindInEditor(Program& program, bool showDialog);
// Loads and shows the About box modally.
void ShowAboutBox(Program& program);

}  // namespace mivex
