// Runs arbitrary scripts and command-line tails through the interpreter.
//
// Input: the first byte chooses the message-box answers and an injected file-system
// fault; the rest up to the first NUL is the scripts text, after it the command-line
// tail. Every run works in a fresh tree under a temporary directory: drives C: and D:
// live there, and E: is C:\DATA under a second letter; every other path is refused,
// and SHELL starts nothing. After every run the promise of a move is checked: the
// bytes of every file of the tree are still somewhere in it, and no temporary copy is
// left under any name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/command_line.h"
#include "core/log/log_file.h"
#include "core/models/main/main_window_behaviour.h"
#include "core/program.h"
#include "core/script/interpreter.h"
#include "core/script/scripts_file.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/process/posix_system.h"
#include "platform/system_wrapper.h"
#include "tests/support/faulty_file_system.h"

namespace mivex {
namespace {

constexpr int kDoEventsBound = 2000;
constexpr int kBoxBound = 200;

// Answers every box from a small generator, and ends runaway work: past the bounds
// it cancels, as the Cancel button does.
class FuzzUi : public Ui {
 public:
  explicit FuzzUi(uint32_t start) : state_(start | 1) {}
  // The record of the program behind this face, set once the program exists.
  SharedState* state = nullptr;

  int MessageBox(std::string_view, int style, std::string_view) override {
    MessageBoxButtons buttons = ButtonsOf(style);
    if (++boxes_ > kBoxBound) {
      if (state) state->appState = APP_STATE_IDLE;
      int last = buttons.ids[buttons.count - 1];
      return last == IDIGNORE ? IDABORT : last;
    }
    state_ = state_ * 1103515245u + 12345u;
    return buttons.ids[(state_ >> 16) % static_cast<uint32_t>(buttons.count)];
  }
  void DoEvents() override {
    if (++doEvents_ > kDoEventsBound && state) state->appState = APP_STATE_IDLE;
  }
  void SetBusyPointer(bool) override {}
  void ShowModal(Form& form) override {
    form.Show();
    form.Hide();
  }
  void ShowHelpContents(const std::string&) override {}
  void QuitHelp() override {}
  int ScreenWidthTwips() override { return 1024 * 15; }
  int ScreenHeightTwips() override { return 768 * 15; }
  bool ClipboardHasText() override { return false; }
  std::string ClipboardText() override { return {}; }
  void SetClipboardText(std::string_view) override {}
  std::string PrintText(std::string_view) override { return {}; }
  void EndProgram(int) override {}

 private:
  uint32_t state_;
  int boxes_ = 0;
  int doEvents_ = 0;
};

// The real services, but no program is ever started and no beep sounds.
class QuietSystem : public SystemWrapper {
 public:
  using SystemWrapper::SystemWrapper;
  InstanceLock AcquireInstanceLock(std::string*) override { return InstanceLock::kTaken; }
  ErrorCode StartProgram(std::string_view, int) override { return ERR_NONE; }
  void Beep() override {}
};

// Keeps every operation inside the fuzzing tree: host paths elsewhere and any ".."
// are refused, so no input can touch a file of the machine.
class FencedFileSystem : public FileSystemWrapper {
 public:
  FencedFileSystem(FileSystem& target, std::string root)
      : FileSystemWrapper(target), root_(std::move(root)) {}

  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override {
    if (!Inside(directory)) {
      if (files != nullptr) files->clear();
      if (directories != nullptr) directories->clear();
      return ERR_PERMISSION_DENIED;
    }
    return target_.ListEntries(directory, pattern, files, directories);
  }
  ErrorCode GetAttributes(std::string_view path, unsigned* attributes) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.GetAttributes(path, attributes);
  }
  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.GetFileInfo(path, info);
  }
  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override {
    if (!Inside(source) || !Inside(destination)) return ERR_PERMISSION_DENIED;
    return target_.CopyFile(source, destination, options);
  }
  ErrorCode DeleteIncompleteCopy(std::string_view destination) override {
    if (!Inside(destination)) return ERR_PERMISSION_DENIED;
    return target_.DeleteIncompleteCopy(destination);
  }
  ErrorCode DeleteFile(std::string_view path) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.DeleteFile(path);
  }
  ErrorCode DeleteUnchangedFile(std::string_view path, const FileInfo& expected) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.DeleteUnchangedFile(path, expected);
  }
  ErrorCode RenameFile(std::string_view from, std::string_view to) override {
    if (!Inside(from) || !Inside(to)) return ERR_PERMISSION_DENIED;
    return target_.RenameFile(from, to);
  }
  ErrorCode CreateDirectory(std::string_view path) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.CreateDirectory(path);
  }
  ErrorCode RemoveDirectory(std::string_view path) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.RemoveDirectory(path);
  }
  ErrorCode CopyDirectoryPermissions(std::string_view from, std::string_view to,
                                     const DirectoryMetadata& metadata) override {
    if (!Inside(from) || !Inside(to)) return ERR_PERMISSION_DENIED;
    return target_.CopyDirectoryPermissions(from, to, metadata);
  }
  ErrorCode ResolveDirectory(std::string_view path, std::string* canonical) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.ResolveDirectory(path, canonical);
  }
  ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) override {
    if (!Inside(drive)) return ERR_PERMISSION_DENIED;
    return target_.GetVolumeLabel(drive, label);
  }
  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override {
    if (!Inside(path)) return ERR_PERMISSION_DENIED;
    return target_.OpenTextFile(path, mode, file);
  }

 private:
  bool Inside(std::string_view path) const {
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = path.size();
      if (path.substr(start, end - start) == "..") return false;
      start = end + 1;
    }
    // Drive paths map into the tree through the drive table; other letters fail there.
    if (path.size() >= 2 && path[1] == ':') return true;
    return path.size() > root_.size() && path.substr(0, root_.size()) == root_ &&
           path[root_.size()] == '/';
  }

  std::string root_;
};

const std::string& Root() {
  static const std::string root = [] {
    std::string base = std::filesystem::temp_directory_path() / "mivex-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    // The handler may outlive this string, so it keeps its own copy of the path.
    static char removeAtExit[4096];
    base.copy(removeAtExit, sizeof removeAtExit - 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return base;
  }();
  return root;
}

void Write(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A small tree for the scripts to copy and move about, fresh for every input.
void ResetTree(const std::string& root) {
  for (const char* top : {"c", "d", "bin", "config", "data", "runtime"}) {
    std::error_code ignored;
    std::filesystem::remove_all(root + "/" + top, ignored);
    std::filesystem::create_directories(root + "/" + top);
  }
  Write(root + "/c/DATA/A.TXT", "alpha");
  Write(root + "/c/DATA/B.DOC", "");
  Write(root + "/c/DATA/OLD.BAK", "old");
  Write(root + "/c/DATA/SUB/C.TXT", "gamma");
  Write(root + "/d/OUT/A.TXT", "older alpha");
  // Older than every other file: a newer copy may replace it, nothing else may go.
  std::filesystem::last_write_time(
      root + "/d/OUT/A.TXT",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
}

// Aborts (a finding) when a run lost the bytes of a file of the tree or left a
// temporary copy behind.
void CheckPromise(const std::string& root) {
  bool found[4] = {};
  const std::string contents[4] = {"alpha", "", "old", "gamma"};
  for (const char* top : {"/c", "/d"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + top)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      if (entry.path().filename().string().rfind(".mivex-partial~", 0) == 0) std::abort();
      std::ifstream in(entry.path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (int i = 0; i < 4; ++i) found[i] = found[i] || content == contents[i];
    }
  }
  for (bool kept : found) {
    if (!kept) std::abort();
  }
}

constexpr FsOperation kFaultOperations[] = {
    FsOperation::kList,
    FsOperation::kGetFileInfo,
    FsOperation::kCopyFile,
    FsOperation::kDeleteFile,
    FsOperation::kCreateDirectory,
    FsOperation::kRemoveDirectory,
    FsOperation::kResolveDirectory,
    FsOperation::kGetVolumeLabel,
    FsOperation::kOpenTextFile,
    FsOperation::kTextWrite,
};
constexpr ErrorCode kFaultErrors[] = {ERR_DISK_FULL, ERR_PERMISSION_DENIED, ERR_DISK_NOT_READY,
                                      ERR_PATH_NOT_FOUND, ERR_GENERAL};

}  // namespace
}  // namespace mivex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivex;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = input.find('\0');
  std::string scripts(input.substr(0, split));
  std::string tail(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  const std::string& root = Root();
  ResetTree(root);
  std::string mapping = "C=" + root + "/c;D=" + root + "/d,label=DATADISK;E=" + root + "/c/DATA";
  DriveTable drives = DriveTable::FromText(mapping.c_str());
  std::unique_ptr<FileSystem> posix = MakePosixFileSystem(drives);
  FaultyFileSystem faulty(*posix);
  if (control & 0x80) {
    faulty.Fail(kFaultOperations[control % std::size(kFaultOperations)],
                kFaultErrors[(control >> 4) % std::size(kFaultErrors)], {}, 1 + (control & 3));
  }
  FencedFileSystem fenced(faulty, root);
  std::unique_ptr<System> posixSystem = MakePosixSystem(drives, root + "/bin/mivex");
  QuietSystem system(*posixSystem);

  FuzzUi ui(control);
  Program program(fenced, system, ui);
  ui.state = &program.state;
  program.state.logFilePath = root + "/bin/" + LOG_FILE_NAME;

  ParseCommandLine(program, tail);
  program.editor.txtEdit.SetText(scripts);
  FillScriptList(program);
  if (program.state.logOnStart) program.main.chkLog.SetValue(true);

  // As Execute runs the first script of the list.
  std::string name = program.main.cboScripts.text();
  program.state.prevAppState = program.state.appState;
  program.state.appState = APP_STATE_SCRIPT;
  RunScript(program, name);
  if (program.state.appState != APP_STATE_TERMINATE) FinishOperation(program);
  CloseLog(program);
  CheckPromise(root);
  return 0;
}
