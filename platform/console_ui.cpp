#include "platform/console_ui.h"
#include "ui/controls.h"

// Placeholder until this unit is written.
namespace mivex {

ConsoleUi::ConsoleUi(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
void ConsoleUi::InstallInterruptHandler() {}
int ConsoleUi::MessageBox(std::string_view, int style, std::string_view) { return ConsoleAnswer(style, nullptr); }
void ConsoleUi::DoEvents() {}
void ConsoleUi::ShowModal(Form& form) { form.Hide(); }
void ConsoleUi::EndProgram(int) {}
int ConsoleAnswer(int style, const char*) { auto b = ButtonsOf(style); return b.ids[b.defaultIndex]; }

}  // namespace mivex
