#include "core/script/scripts_file.h"

#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/engine/file_errors.h"
#include "core/models/main/main_window_states.h"
#include "core/program.h"

namespace mivex {

namespace {

// The program's own places may be host paths ("/home/..."), where "\" is an
// ordinary character, or drive paths, where it separates names.
std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path;
  if (!directory.empty() && directory.front() == '/') {
    path = directory;
    if (path.back() != '/') path += '/';
  } else {
    path = text::WithBackslash(directory);
  }
  path += name;
  return path;
}

ErrorCode FileLength(Program& program, const std::string& path, int64_t* length) {
  FileInfo info;
  ErrorCode error = program.fs.GetFileInfo(path, &info);
  if (error == ERR_NONE) *length = info.length;
  return error;
}

// Finds the scripts file as start-up expects: the given path, else the Windows
// directory, else the program's directory. False when there is nothing to read.
bool LocateScriptsFile(Program& program, int64_t* length) {
  SharedState& state = program.state;
  ErrorCode error = ERR_FILE_NOT_FOUND;
  if (!state.scriptsFilePath.empty()) error = FileLength(program, state.scriptsFilePath, length);
  if (error == ERR_NONE) return true;
  if (error == ERR_FILE_NOT_FOUND) {
    SetDefaultScriptsPath(program);
    error = FileLength(program, state.scriptsFilePath, length);
  }
  if (error == ERR_FILE_NOT_FOUND) {
    state.scriptsFilePath = InDirectory(program.system.ProgramDirectory(), SCRIPTS_FILE_NAME);
    error = FileLength(program, state.scriptsFilePath, length);
    if (error == ERR_FILE_NOT_FOUND) {
      // A later save creates the file in the Windows directory.
      SetDefaultScriptsPath(program);
      return false;
    }
  }
  if (error != ERR_NONE) {
    ReportFileError(program, error);
    return false;
  }
  return true;
}

}  // namespace

void SetDefaultScriptsPath(Program& program) {
  program.state.scriptsFilePath = InDirectory(program.system.WindowsDirectory(), SCRIPTS_FILE_NAME);
}

void ReadScriptsFile(Program& program) {
  SharedState& state = program.state;
  TextBox& txtEdit = program.editor.txtEdit;
  int64_t length = 0;
  if (!LocateScriptsFile(program, &length)) return;

  if (length > MAX_SCRIPTS_LENGTH) {
    ReportFileError(program, ERR_SCRIPTS_TOO_LARGE);
    return;
  }
  std::unique_ptr<TextFile> file;
  ErrorCode error = program.fs.OpenTextFile(state.scriptsFilePath, TextMode::kRead, &file);
  if (error != ERR_NONE) {
    ReportFileError(program, error);
    return;
  }
  std::string content;
  if (length > 0) error = file->Read(static_cast<size_t>(length), &content);
  ErrorCode closeError = file->Close();
  file.reset();
  if (error == ERR_NONE) error = closeError;
  if (error != ERR_NONE) {
    txtEdit.SetText(std::move(content));
    ReportFileError(program, error);
    return;
  }

  // The end marker's own line end is not text. Without a marker, only a final line
  // end is left out: the marker and its line end take its place on the next save.
  size_t marker = content.find(BEL);
  if (marker != std::string::npos) {
    content.erase(marker);
  } else if (content.ends_with(LF)) {
    content.pop_back();
    if (content.ends_with(CR)) content.pop_back();
  }
  txtEdit.SetText(std::move(content));
  if (marker == std::string::npos) {
    program.outcome.errorReported = true;
    program.ui.MessageBox(
        "The script file " + text::WithDriveUpper(PathAsOnDisk(program.fs, state.scriptsFilePath)) +
            " was corrupted.\nmivex has read all it can.\n"
            "Please edit the scripts and resave.",
        MB_OK | MB_ICONSTOP, PROGRAM_TITLE);
  }
  state.scriptsChanged = false;
  FillScriptList(program);
}

void WriteScriptsFile(Program& program) {
  SharedState& state = program.state;
  // The new text takes the old one's place only once it is complete and on disk.
  std::unique_ptr<TextFile> file;
  ErrorCode error = program.fs.OpenTextFile(state.scriptsFilePath, TextMode::kReplace, &file);
  if (error == ERR_NONE) {
    std::string content = program.editor.txtEdit.text();
    content += BEL;
    content += CRLF;
    error = file->Write(content);
    if (error == ERR_NONE) error = file->Close();
    file.reset();
  }
  if (error != ERR_NONE) {
    ReportFileError(program, error);
    return;
  }
  FillScriptList(program);
  state.scriptsChanged = false;
}

int AskSaveScripts(Program& program, int buttons) {
  SharedState& state = program.state;
  if (!state.scriptsChanged) return IDYES;
  int answer = program.ui.MessageBox(
      "Your script file " + text::WithDriveUpper(PathAsOnDisk(program.fs, state.scriptsFilePath)) +
          " has changed.\nDo you want to save the changes?",
      buttons | MB_ICONQUESTION, PROGRAM_TITLE);
  if (answer == IDYES) {
    WriteScriptsFile(program);
  } else if (answer == IDNO) {
    state.scriptsChanged = false;
  }
  return answer;
}

void FillScriptList(Program& program) {
  ComboBox& cboScripts = program.main.cboScripts;
  const std::string& content = program.editor.txtEdit.text();
  cboScripts.Clear();

  // A plain search: headers inside comments or other words are listed too.
  static constexpr std::string_view kHeader = "script=";
  size_t from = 0;
  while (true) {
    size_t hit = text::FindNoCase(content, kHeader, from);
    if (hit == text::npos) break;
    size_t start = hit + kHeader.size();
    // The last line of the text needs no line end.
    size_t lineEnd = content.find(LF, start);
    if (lineEnd == std::string::npos) lineEnd = content.size();
    std::string name = content.substr(start, lineEnd - start);
    size_t comment = name.find(';');
    if (comment != std::string::npos) name.erase(comment);
    name = text::TrimRight(name);
    if (!name.empty()) cboScripts.AddItem(std::move(name));
    from = lineEnd;
  }

  cboScripts.SetListIndex(cboScripts.items().empty() ? -1 : 0);
  SetControlStates(program);
}

}  // namespace mivex
