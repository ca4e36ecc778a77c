/*
 * Leaves every log call without effect: writers and closers touch nothing, error codes come back
 * as ERR_NONE, and LogDate and LogTime return empty strings.
 */
#include "log/log_file.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void OnLogToggled(Program&) {}
void LogStatusLines(Program&) {}
void WriteLogLine(Program&, std::string_view) {}
ErrorCode WriteStopLineAndClose(Program&, std::string_view) { return ERR_NONE; }
void CloseLog(Program&) {}
void ShowLogWriteError(Program&) {}
std::string LogDate(Program&, const LocalDateTime&) { return {}; }
std::string LogTime(const LocalDateTime&, char) { return {}; }

}  // namespace mivex
