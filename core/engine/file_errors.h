// The one reporter of file-system failures: message box, "Error:" log line, idle.
#pragma once

#include <string>
#include <string_view>

#include "base/shared_state.h"

namespace mivex {

class Program;

// The message text for an error number in the current activity, without the
// disk-full check (which needs the file system; ReportFileError does it).
std::string FileErrorText(const SharedState& state, ErrorCode error);
// "Copy", "Move", "Script execution", ... named after appState.
std::string ActivityName(int16_t appState);

// Shows the message, logs it, sets prevAppState = appState and appState = idle.
// path, when given, is the file or directory that could not be made: a name the
// destination cannot hold (52, 64) is then named in the message.
void ReportFileError(Program& program, ErrorCode error, std::string_view path = {});

}  // namespace mivex
