#include "ui/editor/editor_behaviour.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void WireEditor(Program&) {}
void LoadEditor(Program&) {}
void SetEditMenus(Program&) {}
void OnEditorExit(Program&) {}
void OnEditorCloseRequest(Program&) {}
void OnEditorSave(Program&) {}
void FindInEditor(Program&, bool) {}
void ShowAboutBox(Program&) {}

}  // namespace mivex
