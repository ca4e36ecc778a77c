// The handlers of the script commands that act on the main window, the shared
// state, the log and the user. The interpreter reads keywords and arguments and
// keeps the control flow (GOTO, labels, SCRIPTEND, TERMINATE) itself.
#pragma once

#include <string>
#include <string_view>

#include "app/shared_state.h"

namespace mivex {

class Program;

// A truth argument: its first character is "1", "T" or "Y" in either case.
bool IsTrue(std::string_view argument);

// COPY and MOVE before their handler: the file specification and both directory
// lists from the source path with its pattern and the destination directory.
// destination is the second token as read; may fail with ERR_SCRIPT_SYNTAX,
// ERR_PATH_NOT_FOUND or a file-system error.
[[nodiscard]] ErrorCode PrepareTransfer(Program& program, const std::string& sourceSpec,
                                        const std::string& destination);

// Runs one command other than the control-flow ones. keyword is upper case; argument
// is read and trimmed. Returns ERR_NONE, an interpreter error, or a file-system error;
// ERR_SCRIPT_UNKNOWN_COMMAND for a keyword it does not know.
[[nodiscard]] ErrorCode ExecuteCommand(Program& program, std::string_view keyword,
                                       const std::string& argument);

}  // namespace mivex
