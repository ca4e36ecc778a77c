/*
 * Assembles a run's shared object, then wires its windows' handlers once all members exist.
 */
#include "core/program.h"

#include "core/models/editor/editor_behaviour.h"
#include "core/models/main/main_window_behaviour.h"

namespace mivex {

// The member ui is logGate_ itself; the ui passed in goes only to logGate_.
Program::Program(FileSystem& fs, System& system, Ui& ui)
    : fs(fs), system(system), logGate_(ui, *this), ui(logGate_), main(fs) {
  WireMainWindow(*this);
  WireEditor(*this);
}

}  // namespace mivex
