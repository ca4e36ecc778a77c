// The routines that keep the main window in line with the current activity: the
// enabling update, the start and end of an operation, and the idle status. The window's
// handlers and the script's commands both run them.
#pragma once

#include <cstdint>

#include "core/engine/transfer_job.h"

namespace mivex {

class MainWindow;
class Program;

// Enables the controls for the current activity, moves the focus, shows the idle status.
void SetControlStates(Program& program);
// Enters activity (Copy, Move, a script's copy or move) and returns its job: the two
// directory lists' paths and the options the window's boxes set.
TransferJob StartOperation(Program& program, int16_t activity);
void FinishOperation(Program& program);
void ShowIdleStatus(Program& program);

// The options of a job as the window's boxes set them.
JobOptions JobOptionsOf(const MainWindow& main);

}  // namespace mivex
