// The script commands: one table that gives, for every keyword, the kind of argument
// the reader takes for it, whether that argument may be empty, and the handler that
// runs it. The interpreter reads with the table and dispatches through it; the
// control flow it keeps itself is reached through ScriptFlow.
#pragma once

#include <string>
#include <string_view>

#include "base/shared_state.h"

namespace mivex {

class Program;

enum class ArgumentKind {
  kNone,       // nothing is read
  kLine,       // the rest of the line, cut at a comment
  kToken,      // one token, which may stand on a later line
  kTwoTokens,  // COPY and MOVE: the source with its pattern, then the destination
};

// What a command may ask of the run that executes it.
class ScriptFlow {
 public:
  virtual ~ScriptFlow() = default;
  // Reading goes on after the line of the first "label=" + label.
  [[nodiscard]] virtual ErrorCode JumpToLabel(const std::string& label) = 0;
  virtual void RememberLabel(const std::string& label) = 0;
  // The label remembered last in this run; ERR_SCRIPT_NO_SETLABEL when there is none.
  [[nodiscard]] virtual ErrorCode JumpToRememberedLabel() = 0;
  // A label or a header reached in sequence: the rest of its line is not read.
  virtual void SkipRestOfLine() = 0;
  // Writes the stop line (a failure is the run's error) and ends the run and the program.
  [[nodiscard]] virtual ErrorCode Terminate() = 0;
};

struct CommandCall {
  Program& program;
  ScriptFlow& flow;
  const std::string& argument;     // read by the command's kind, trailing blanks removed
  const std::string& destination;  // the second token of COPY and MOVE, as read
};

struct Command {
  std::string_view keyword;  // upper case
  ArgumentKind argument;
  bool mayBeEmpty;
  // ERR_NONE, an interpreter error or a file-system error.
  ErrorCode (*run)(const CommandCall& call);
};

// The command of an upper-case keyword. A word that is no keyword gets a command that
// reads one token (which must not be empty) and fails with ERR_SCRIPT_UNKNOWN_COMMAND.
const Command& FindCommand(std::string_view keyword);

// A truth argument: its first character is "1", "T" or "Y" in either case.
bool IsTrue(std::string_view argument);

}  // namespace mivex
