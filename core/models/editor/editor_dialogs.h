// The wiring of the editor's two dialogs, kept beside their behaviour.
#pragma once

namespace mivex {

class Program;

void WireFindDialog(Program& program);
void WireAboutBox(Program& program);

}  // namespace mivex
