// The program-wide record of working state and the constants more than one
// subsystem uses. One instance lives for the whole run (inside Program).
#pragma once

#include <array>
#include <cstdint>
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

// File-system error numbers (the messages are in engine/file_errors).
constexpr int16_t ERR_BAD_FILE_NAME_OR_NUMBER = 52;
constexpr int16_t ERR_FILE_NOT_FOUND = 53;
constexpr int16_t ERR_BAD_FILE_MODE = 54;
constexpr int16_t ERR_FILE_ALREADY_OPEN = 55;
constexpr int16_t ERR_DEVICE_IO = 57;
constexpr int16_t ERR_FILE_ALREADY_EXISTS = 58;
constexpr int16_t ERR_BAD_RECORD_LENGTH = 59;
constexpr int16_t ERR_DISK_FULL = 61;
constexpr int16_t ERR_INPUT_PAST_END = 62;
constexpr int16_t ERR_BAD_RECORD_NUMBER = 63;
constexpr int16_t ERR_BAD_FILE_NAME = 64;
constexpr int16_t ERR_TOO_MANY_FILES = 67;
constexpr int16_t ERR_DEVICE_UNAVAILABLE = 68;
constexpr int16_t ERR_PERMISSION_DENIED = 70;
constexpr int16_t ERR_DISK_NOT_READY = 71;
constexpr int16_t ERR_PATH_FILE_ACCESS = 75;
constexpr int16_t ERR_PATH_NOT_FOUND = 76;
// A failure the table does not name; it is reported as "General error".
constexpr int16_t ERR_GENERAL = 5;

// The program's own numbers.
constexpr int16_t ERR_NAME_TAKEN = 32756;      // errDestFile was written from another source
constexpr int16_t ERR_NOT_A_FILE = 32757;      // errDestFile is a directory, link or device
constexpr int16_t ERR_SOURCE_CHANGED = 32758;  // errSourceFile changed while it was copied
constexpr int16_t ERR_SCRIPT_MOVE_AND_UPDATE = 32759;
constexpr int16_t ERR_SCRIPT_NO_SETLABEL = 32760;
constexpr int16_t ERR_BAD_VOLUME_SPEC = 32761;
constexpr int16_t ERR_SCRIPT_UNKNOWN_COMMAND = 32762;
constexpr int16_t ERR_SCRIPT_SYNTAX = 32763;
constexpr int16_t ERR_SCRIPT_NOT_FOUND = 32764;
constexpr int16_t ERR_SAME_DIRECTORY = 32765;
constexpr int16_t ERR_SCRIPTS_TOO_LARGE = 32766;

// A platform result: 0 is success, anything else one of the numbers above.
using ErrorCode = int16_t;
constexpr ErrorCode ERR_NONE = 0;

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
inline constexpr char SCRIPTS_TEMP_FILE_NAME[] = "MIVEXWIN.TMP";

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
