// The transfer engine: one copy or move from a source to a destination directory,
// through the subdirectory tree when chkSubdirs is ticked.
#pragma once

#include <string>

namespace mivex {

class Program;

// sourceDir and destDir end with "\". After a normal end appState is unchanged;
// after a cancel or an error it is APP_STATE_IDLE.
void TransferDirectory(Program& program, const std::string& sourceDir, const std::string& destDir);

}  // namespace mivex
