#include "core/command_line.h"

#include <string_view>

#include "base/text.h"
#include "core/program.h"

namespace mivex {

namespace {

constexpr std::string_view kAutoexec = "Autoexec=";

bool Contains(std::string_view tail, std::string_view option) {
  return text::FindNoCase(tail, option) != text::npos;
}

// A yes/no option counts only in the direction away from its default, and each of
// its three spellings is a search of its own ("Log=" finds "Log=y", "Log=t", "Log=1").
bool ContainsAny(std::string_view tail, std::string_view option, std::string_view letters) {
  for (char letter : letters) {
    if (Contains(tail, std::string(option) + letter)) return true;
  }
  return false;
}

// The value after the first occurrence of option, up to the next blank or the end.
bool FindValue(std::string_view tail, std::string_view option, std::string* value) {
  size_t at = text::FindNoCase(tail, option);
  if (at == text::npos) return false;
  size_t start = at + option.size();
  size_t end = tail.find(BLANK, start);
  *value = std::string(tail.substr(start, end == std::string_view::npos ? end : end - start));
  return true;
}

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

// A directory the list refuses leaves it as it was; the drive list then follows
// whatever path the directory list holds.
void SetDirectory(DirList& directory, DriveList& drive, const std::string& value) {
  if (!value.empty()) (void)directory.SetPath(value);
  if (HasDriveLetter(directory.path())) drive.SetDrive(directory.path());
}

// A file named as every command-line tool takes it: a drive path or a host path as it
// stands, any other path from the working directory.
std::string Absolute(Program& program, const std::string& path) {
  if (path.empty() || path[0] == '/' || HasDriveLetter(path)) return path;
  std::string directory = program.system.WorkingDirectory();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + path;
}

}  // namespace

std::string BuildCommandLineTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (i > 0) tail += BLANK;
    size_t equals = argument.find('=');
    bool unquoted = argument.find('"') == std::string::npos && equals != std::string::npos;
    bool needsQuotes = unquoted && (argument.find(BLANK) != std::string::npos ||
                                    text::StartsWithNoCase(argument, kAutoexec));
    if (needsQuotes) {
      tail += argument.substr(0, equals + 1) + '"' + argument.substr(equals + 1) + '"';
    } else {
      tail += argument;
    }
  }
  return tail;
}

void ParseCommandLine(Program& program, const std::string& tail) {
  SharedState& state = program.state;
  MainWindow& main = program.main;

  state.logState = LOG_STATE_APPEND;
  state.logOnStart = false;
  state.logDetails = false;
  state.askZero = true;
  state.editMax = false;
  state.focusOnScript = false;
  state.scriptsFilePath.clear();
  state.logFilePath.clear();
  state.autoexecScript.clear();

  if (tail.empty()) return;

  std::string value;
  if (FindValue(tail, "source=", &value)) SetDirectory(main.dirSource, main.drvSource, value);
  if (FindValue(tail, "dest=", &value)) SetDirectory(main.dirDest, main.drvDest, value);
  if (FindValue(tail, "ScriptFile=", &value)) state.scriptsFilePath = Absolute(program, value);
  if (FindValue(tail, "LogFile=", &value)) state.logFilePath = Absolute(program, value);
  if (Contains(tail, "FocusOnScript")) state.focusOnScript = true;
  if (Contains(tail, "CreateNewLog")) state.logState = LOG_STATE_NEW;
  if (ContainsAny(tail, "Log=", "yt1")) state.logOnStart = true;
  if (ContainsAny(tail, "logdetails=", "yt1")) state.logDetails = true;
  if (ContainsAny(tail, "askzero=", "nf0")) state.askZero = false;
  if (ContainsAny(tail, "Update=", "yt1")) main.chkUpdate.SetValue(true);
  if (ContainsAny(tail, "Subdirs=", "nf0")) main.chkSubdirs.SetValue(false);
  if (ContainsAny(tail, "Skip=", "nf0")) main.chkSkip.SetValue(false);
  if (ContainsAny(tail, "Ignore=", "nf0")) main.chkSkip.SetValue(false);
  if (ContainsAny(tail, "Ask=", "yt1")) main.chkAsk.SetValue(true);
  if (Contains(tail, "EditMax")) state.editMax = true;
  if (FindValue(tail, "Filespec=", &value)) main.txtFilespec.SetText(value);

  state.autoexecScript = AutoexecScriptOf(tail);
}

std::string AutoexecScriptOf(std::string_view tail) {
  const std::string quoted = std::string(kAutoexec) + '"';
  size_t at = text::FindNoCase(tail, quoted);
  if (at == text::npos) return {};
  size_t start = at + quoted.size();
  size_t end = tail.find('"', start);
  return end == std::string_view::npos ? std::string()
                                       : std::string(tail.substr(start, end - start));
}

}  // namespace mivex
