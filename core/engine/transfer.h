// The transfer engine: one copy or move from a source to a destination directory,
// through the subdirectory tree when the job asks for it.
#pragma once

#include "core/engine/transfer_job.h"

namespace mivex {

class Program;

// After a normal end appState is unchanged; after a cancel or an error it is
// APP_STATE_IDLE. While it runs, program.job holds the job's options: a Cancel answer to
// a question switches asking off there and tells program.onAskingStopped.
void TransferDirectory(Program& program, const TransferJob& job);

}  // namespace mivex
