// The program-wide record of working state and the constants more than one
// subsystem uses. One instance lives for the whole run (inside Program).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace mivex {

// Activities held in appState; appState == APP_STATE_IDLE is also the cancel signal.
constexpr int16_t APP_STATE_IDLE = 0;
constexpr int16_t APP_STATE_COPY = 1;
constexpr int16_t APP_STATE_MOVE = 2;
constexpr int16_t APP_STATE_SCRIPT = 3;
constexpr int16_t APP_STATE_SCRIPT_MOVE = 4;
constexpr int16_t APP_STATE_READ_SCRIPTS = 5;
constexpr int16_t APP_STATE_SAVE_SCRIPTS = 6;
constexpr int16_t APP_STATE_EDIT = 7;
constexpr int16_t APP_STATE_TERMINATE = 8;

// How the next start of logging opens the log file and which reason it gives.
constexpr int16_t LOG_STATE_APPEND = 0;
constexpr int16_t LOG_STATE_SCRIPT_APPEND = 1;
constexpr int16_t LOG_STATE_CMDLINE_APPEND = 2;
constexpr int16_t LOG_STATE_NEW = 3;
constexpr int16_t LOG_STATE_SCRIPT_NEW = 4;
constexpr int16_t LOG_STATE_CMDLINE_NEW = 5;

// Every failure travels as one of these numbers; ERR_NONE (0) is success. An enum
// class, so that a bare number is never taken for an error by accident; ErrorCode{n}
// names a number outside the table (reported as "General error").
enum class ErrorCode : int16_t {
  ERR_NONE = 0,

  // File-system error numbers (the messages are in engine/file_errors).
  ERR_BAD_FILE_NAME_OR_NUMBER = 52,
  ERR_FILE_NOT_FOUND = 53,
  ERR_BAD_FILE_MODE = 54,
  ERR_FILE_ALREADY_OPEN = 55,
  ERR_DEVICE_IO = 57,
  ERR_FILE_ALREADY_EXISTS = 58,
  ERR_BAD_RECORD_LENGTH = 59,
  ERR_DISK_FULL = 61,
  ERR_INPUT_PAST_END = 62,
  ERR_BAD_RECORD_NUMBER = 63,
  ERR_BAD_FILE_NAME = 64,
  ERR_TOO_MANY_FILES = 67,
  ERR_DEVICE_UNAVAILABLE = 68,
  ERR_PERMISSION_DENIED = 70,
  ERR_DISK_NOT_READY = 71,
  ERR_PATH_FILE_ACCESS = 75,
  ERR_PATH_NOT_FOUND = 76,
  // A failure the table does not name, or one without a number of its own (a file
  // in the way of a directory); it is reported as "General error".
  ERR_GENERAL = 5,

  // The program's own numbers.
  ERR_LINK_NOT_HELD = 32752,   // errDestFile is on a disk that cannot hold links
  ERR_LINK_REFUSED = 32753,    // the log or scripts file is a link: never opened
  ERR_UNSAFE_PLACE = 32754,    // it lies where another user may change the way to it
  ERR_COPY_MISMATCH = 32755,   // the copy of errSourceFile read back other bytes
  ERR_NAME_TAKEN = 32756,      // errDestFile was written from another source
  ERR_NOT_A_FILE = 32757,      // errDestFile is a directory, link or device
  ERR_SOURCE_CHANGED = 32758,  // errSourceFile changed while it was copied
  ERR_SCRIPT_MOVE_AND_UPDATE = 32759,
  ERR_SCRIPT_NO_SETLABEL = 32760,
  ERR_BAD_VOLUME_SPEC = 32761,
  ERR_SCRIPT_UNKNOWN_COMMAND = 32762,
  ERR_SCRIPT_SYNTAX = 32763,
  ERR_SCRIPT_NOT_FOUND = 32764,
  ERR_SAME_DIRECTORY = 32765,
  ERR_SCRIPTS_TOO_LARGE = 32766,
};
using enum ErrorCode;

// The number itself, for messages and diagnostics.
constexpr int ErrorNumber(ErrorCode error) {
  return static_cast<int>(error);
}

// Writes the number (test failures and diagnostics show it).
std::ostream& operator<<(std::ostream& out, ErrorCode error);

constexpr double VERSION = 2.22;
constexpr int SKIP_LIST_SIZE = 32;
constexpr int STATUS_PATH_WIDTH = 55;
constexpr int MAX_SCRIPTS_LENGTH = 31001;  // the editor text box's maximum length

inline constexpr char PROGRAM_TITLE[] = "mivex";
inline constexpr char ASK_TITLE[] = "mivex - ask";
inline constexpr char FIND_TITLE[] = "mivex - find";
inline constexpr char SCRIPTS_FILE_NAME[] = "MIVEXWIN.INI";
inline constexpr char LOG_FILE_NAME[] = "MIVEXWIN.LOG";
inline constexpr char HELP_FILE_NAME[] = "MIVEXWIN.HLP";

constexpr char TAB = '\t';
constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char BLANK = ' ';
constexpr char BEL = '\a';
inline constexpr char CRLF[] = "\r\n";

using SkipList = std::array<std::string, SKIP_LIST_SIZE + 1>;  // entry 32 stays empty

struct SharedState {
  int16_t appState = APP_STATE_IDLE;
  int16_t prevAppState = APP_STATE_IDLE;

  std::string scriptsFilePath;
  std::string logFilePath;
  std::string helpFilePath;
  bool scriptsChanged = false;

  bool logOnStart = false;
  bool logDetails = false;
  bool askZero = true;
  bool editMax = false;
  bool focusOnScript = false;
  std::string autoexecScript;
  int16_t logState = LOG_STATE_APPEND;

  std::string skipTypes;
  std::string skipFiles;
  std::string skipDirs;
  SkipList skipTypeList;
  SkipList skipFileList;
  SkipList skipDirList;
  int16_t shellWindowStyle = 0;
  std::string errSourceFile;
  std::string errDestFile;
  std::string findText;
};

}  // namespace mivex
