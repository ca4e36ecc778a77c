#include "core/script/volume_check.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/engine/file_errors.h"
#include "core/engine/run_summary.h"
#include "core/log/log_file.h"
#include "core/program.h"

namespace mivex {

namespace {

bool IsDrivePart(const std::string& drivePart) {
  if (drivePart.size() < 2 || drivePart[1] != ':') return false;
  char letter = text::ToUpper(drivePart[0]);
  return letter >= 'A' && letter <= 'Z';
}

}  // namespace

std::string SoughtLabel(const std::string& argument) {
  std::string_view sought = std::string_view(argument).substr(std::min<size_t>(argument.size(), 2));
  // Labels are reported as 8 characters, a dot and up to 3 more.
  std::string label;
  if (sought.size() > 8 && sought.find('.') == std::string_view::npos) {
    label.reserve(sought.size() + 1);
    label.append(sought.substr(0, 8));
    label.push_back('.');
    sought.remove_prefix(8);
  }
  label.append(sought);
  return label;
}

void CheckVolume(Program& program, const std::string& argument) {
  SharedState& state = program.state;
  const std::string drivePart = argument.substr(0, 2);
  // A malformed drive part is reported as it is; no label is read for it.
  ErrorCode noted = IsDrivePart(drivePart) ? ERR_NONE : ERR_BAD_VOLUME_SPEC;
  const std::string sought = SoughtLabel(argument);
  const std::string root = drivePart + "\\";

  std::string label;
  while (true) {
    label.clear();
    if (noted == ERR_NONE) noted = program.fs.GetVolumeLabel(root, &label);
    if (noted != ERR_NONE) {
      ReportFileError(program, noted);
      return;
    }
    WriteLogLine(program, "Volume sought:\t" + sought);
    if (text::EqualsNoCase(label, sought)) break;

    int answer = program.ui.MessageBox(
        "Volume on " + text::Upper(drivePart) + " is\n[" + text::Upper(label) +
            "], but should be\n[" + text::Upper(sought) + "].",
        MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2, PROGRAM_TITLE);
    if (answer == IDRETRY) continue;  // the label is read afresh: the disk may have changed
    if (answer == IDABORT) {
      state.prevAppState = state.appState;
      state.appState = APP_STATE_IDLE;
      NoteCancelled(program);
      WriteLogLine(program, "Operation cancelled by user");
      return;
    }
    break;  // Ignore: go on with the disk that is there
  }
  WriteLogLine(program, "Volume found:\t" + label);
}

}  // namespace mivex
