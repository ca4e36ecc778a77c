/*
 * Turns an error number into a message for the user, shows and logs it, and puts the program back
 * to idle. The wording comes from one of two places: a full disk during a copy, move or script is
 * looked into on the disk itself, while other cases are worded from the shared state alone. Both
 * rely on the activity and the file names in that state, which must still describe the failed
 * operation when the report starts. The texts carry no final full stop, as the reporter adds it
 * together with the name of the abandoned activity.
 */
#include "core/engine/file_errors.h"

#include "base/text.h"
#include "core/engine/run_summary.h"
#include "core/log/log_file.h"
#include "core/program.h"
#include "platform/file_times.h"

namespace mivex {

namespace {

// Only in these activities can errSourceFile and errDestFile tell of a copy cut short; a full disk
// while scripts are saved gets the plain text.
bool IsTransfer(int16_t appState) {
  return appState == APP_STATE_COPY || appState == APP_STATE_MOVE || appState == APP_STATE_SCRIPT ||
         appState == APP_STATE_SCRIPT_MOVE;
}

// The platform copies through a temporary file that a failed copy removes at once, so
// a failed copy never replaced errDestFile: the message says what is on the disk.
std::string DiskFullText(Program& program) {
  const SharedState& state = program.state;
  // Nothing was being copied (a directory could not be made, say): no file to name.
  if (state.errDestFile.empty()) return "Disk is full";
  const std::string destName = text::WithDriveUpper(LoggedName(state.errDestFile));
  std::string checkFile = std::string("Disk is full.") + LF +
                          "Last file copied/moved may not have been copied properly" + LF +
                          "Please check file " + destName;
  FileInfo source;
  if (program.fs.GetFileInfo(state.errSourceFile, &source) != ERR_NONE) return checkFile;
  FileInfo dest;
  bool destExists = program.fs.GetFileInfo(state.errDestFile, &dest) == ERR_NONE;
  // Same length and a source that is not newer mean the copy is complete, so no file is blamed.
  // With a source of 5000 bytes, a destination of 5000 that is as new ends here; one of 3000 goes
  // on to the clean-up.
  if (destExists && dest.length == source.length && !IsNewer(source, dest)) {
    return "Disk is full";
  }
  // Only a successful clean-up allows the definite wording below; after a failed one the user is
  // asked to check the file. destExists was read before this call and tells whether an entry stood
  // there until then.
  if (program.fs.DeleteIncompleteCopy(state.errDestFile) != ERR_NONE) return checkFile;
  std::string text = std::string("Disk is full") + "." + LF + "File " + destName +
                     " was not copied completely" + LF;
  if (destExists) return text + "and its previous copy has been kept";
  return text + "and has been deleted";
}

}  // namespace

// Looks at nothing on disk, so the names in the texts are just what state holds: scriptsFilePath
// for the scripts file errors, errSourceFile and errDestFile for the copy errors. These must be
// set before the call. A number without a case of its own becomes "General error".
std::string FileErrorText(const SharedState& state, ErrorCode error) {
  switch (error) {
    case ERR_BAD_FILE_NAME_OR_NUMBER:
    case ERR_BAD_FILE_NAME:
      return "Invalid filename or file-specification";
    case ERR_FILE_NOT_FOUND:
      return "File not found or in use by Windows";
    case ERR_BAD_FILE_MODE:
    case ERR_PERMISSION_DENIED:
    case ERR_PATH_FILE_ACCESS:
      return "Permission to access the file or directory was denied";
    case ERR_FILE_ALREADY_OPEN:
      return "File is open: cannot process an open file";
    case ERR_DISK_FULL:
      return "Disk is full";
    case ERR_TOO_MANY_FILES:
      return "Too many files are open";
    case ERR_DEVICE_UNAVAILABLE:
      return "Failed to access I/O device";
    case ERR_DISK_NOT_READY:
      return "Disk not ready for access";
    case ERR_PATH_NOT_FOUND:
      return "Invalid or unavailable path";
    case ERR_LINK_REFUSED:
      return "Scripts file " + text::WithDriveUpper(state.scriptsFilePath) +
             " is not used: it is a link";
    case ERR_UNSAFE_PLACE:
      return "Scripts file " + text::WithDriveUpper(state.scriptsFilePath) + " is not used:" + LF +
             "another user may change the directories on its way" + LF +
             "(one they may write that is not sticky, or a link)";
    case ERR_SCRIPTS_TOO_LARGE:
      return "Scripts file " + text::WithDriveUpper(state.scriptsFilePath) +
             " is too large to be read";
    case ERR_BAD_VOLUME_SPEC:
      return "Error reading volume name";
    case ERR_SOURCE_CHANGED:
      return "File " + text::WithDriveUpper(LoggedName(state.errSourceFile)) +
             " changed while it was being copied" + LF +
             "and has been kept; its copy was discarded";
    case ERR_COPY_MISMATCH:
      return "File " + text::WithDriveUpper(LoggedName(state.errSourceFile)) +
             " was not copied correctly:" + LF +
             "its copy read back from the disk differs from it" + LF +
             "and was discarded; the file has been kept";
    case ERR_NOT_A_FILE:
      return "Cannot copy to " + text::WithDriveUpper(LoggedName(state.errDestFile)) + LF +
             "(a directory, link or special file stands under that name)";
    case ERR_LINK_NOT_HELD:
      return "Cannot copy the link " + text::WithDriveUpper(LoggedName(state.errSourceFile)) + LF +
             "to " + text::WithDriveUpper(LoggedName(state.errDestFile)) + LF +
             "(the destination disk cannot hold symbolic links)";
    case ERR_NAME_TAKEN:
      return "Cannot copy to " + text::WithDriveUpper(LoggedName(state.errDestFile)) + LF +
             "(the disk holds another file under that name, or one it takes for it)";
    case ERR_SAME_DIRECTORY:
      if (state.appState == APP_STATE_MOVE || state.appState == APP_STATE_SCRIPT_MOVE) {
        return std::string("Cannot move from and to the same directory,") + LF +
               "(would delete all moved files)";
      }
      return "Cannot copy from and to the same directory";
    case ERR_DEVICE_IO:
    case ERR_FILE_ALREADY_EXISTS:
    case ERR_BAD_RECORD_LENGTH:
    case ERR_INPUT_PAST_END:
    case ERR_BAD_RECORD_NUMBER:
      return "I/O file error occured";
    default:
      return "General error";
  }
}

// Idle has no case and so gives "Drive change": the name has to be taken before appState is reset.
std::string ActivityName(int16_t appState) {
  switch (appState) {
    case APP_STATE_COPY:
      return "Copy";
    case APP_STATE_MOVE:
      return "Move";
    case APP_STATE_SCRIPT:
    case APP_STATE_SCRIPT_MOVE:
      return "Script execution";
    case APP_STATE_READ_SCRIPTS:
      return "Reading scripts";
    case APP_STATE_SAVE_SCRIPTS:
      return "Writing scripts";
    default:
      return "Drive change";
  }
}

void ReportFileError(Program& program, ErrorCode error, std::string_view path) {
  SharedState& state = program.state;
  // Must run before appState changes, as the choice depends on it. DiskFullText may also delete an
  // incomplete copy, so it is called once and its text is kept for both the box and the log.
  std::string message = error == ERR_DISK_FULL && IsTransfer(state.appState)
                            ? DiskFullText(program)
                            : FileErrorText(state, error);
  // With any other error a given path is left out of the message.
  if (!path.empty() && (error == ERR_BAD_FILE_NAME_OR_NUMBER || error == ERR_BAD_FILE_NAME)) {
    // Quoted: a final blank or dot is often what the disk refused.
    message += std::string(".") + LF + "The destination cannot hold the name" + LF + '"' +
               text::WithDriveUpper(path) + '"';
  }
  // Ends the sentence the texts leave open: a full disk while scripts are saved reads "Disk is
  // full.", then on the next line "Writing scripts has been abandoned."
  message += ".";
  message += LF;
  message += ActivityName(state.appState);
  message += " has been abandoned.";

  program.ui.MessageBox(message, MB_OK | MB_ICONEXCLAMATION, PROGRAM_TITLE);
  WriteLogLine(program, "Error:" + std::string(1, TAB) + message);

  // The failed activity is saved before idle overwrites it. A second report without a new activity
  // would save idle here and lose it.
  state.prevAppState = state.appState;
  state.appState = APP_STATE_IDLE;
  program.outcome.errorReported = true;
  NoteError(program);
}

}  // namespace mivex
