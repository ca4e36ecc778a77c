// The program's entry: its own leading "--" options, then the windows (Qt) or the
// console face, start-up, and the end with the run's exit status.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "app/start_up.h"
#include "app/version_notice.h"
#include "engine/job_progress.h"
#include "engine/run_summary.h"
#include "platform/console_status.h"
#include "platform/console_ui.h"
#include "platform/drive_table.h"
#include "platform/dry_run_file_system.h"
#ifdef MIVEX_TEST_FAULTS
#include "platform/faulty_file_system.h"
#endif
#include "platform/posix_file_system.h"
#include "platform/posix_system.h"
#include "platform/qt_face_library.h"
#include "platform/ui_wrapper.h"

namespace mivex {
namespace {

constexpr char kUsage[] =
    "Usage: mivex [--console] [OPTION...]\n"
    "       mivex --help | --version\n"
    "\n"
    "Copies, moves and synchronises files from a source directory to a destination\n"
    "directory, from its main window or unattended through named scripts.\n"
    "\n"
    "Program options (before all others):\n"
    "  --console   run without windows: message boxes are written to standard error\n"
    "              and answered on standard input (also chosen when neither DISPLAY\n"
    "              nor WAYLAND_DISPLAY is set)\n"
    "  --dry-run, -n  make every decision and write every log line of a real run,\n"
    "              but change nothing on any drive (no copy, deletion, directory)\n"
    "  --verify    read each copy back from the disk and compare it with its source\n"
    "              before it is kept; a copy that differs is an error and discarded\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Start-up options (letter case ignored, in any order; a value ends at a blank):\n"
    "  source=DIR        the source directory, e.g. source=C:\\DATA\n"
    "  dest=DIR          the destination directory\n"
    "  Filespec=SPEC     the file specification, e.g. Filespec=*.DOC\n"
    "  ScriptFile=PATH   the scripts file (default: MIVEXWIN.INI in ~/.config/mivex)\n"
    "  LogFile=PATH      the log file (default: MIVEXWIN.LOG in the program's directory)\n"
    "  Log=Y             start logging at once\n"
    "  CreateNewLog      every start of logging recreates the log file\n"
    "  logdetails=Y      log lines also carry size, date and time of each file\n"
    "  askzero=N         copy zero-length files without asking\n"
    "  Update=Y  Ask=Y  Subdirs=N  Skip=N (or Ignore=N)   initial check boxes\n"
    "  EditMax           the script editor opens at full screen size\n"
    "  FocusOnScript     the script list has the focus at start\n"
    "  Autoexec=\"NAME\"   run the named script at the end of start-up\n"
    "  (Yes may be written Y, T or 1; no as N, F or 0.)\n"
    "\n"
    "Drives: MIVEX_DRIVES maps drive letters to directories, e.g.\n"
    "  MIVEX_DRIVES='A=/media/usb,label=BACKUP1;D=/srv/data'   (C: is / by default)\n"
    "\n"
    "Console mode ends after start-up and the start-up script. Ctrl+C presses Cancel.\n"
    "On a terminal a status line shows how far the work is (files and bytes done of the\n"
    "totals, rate, time left); every run ends with one line on standard error:\n"
    "  Summary: copied N, skipped N, ignored N, deleted N, errors N, bytes N, time H:MM:SS\n"
    "Exit status: 0 done, 1 an error was reported, 2 cancelled, 3 another instance\n"
    "is running, 64 bad program option.\n";

// Sits between the program and its face: keeps the console's status line out of the
// way of message boxes and remembers the exit status the program ends with.
class FaceGate : public UiWrapper {
 public:
  FaceGate(Ui& face, ConsoleStatus* status) : UiWrapper(face), status_(status) {}

  int exitStatus = -1;

  int MessageBox(std::string_view text, int style, std::string_view caption) override {
    ClearStatus();
    return target_.MessageBox(text, style, caption);
  }
  void ShowModal(Form& form) override {
    ClearStatus();
    target_.ShowModal(form);
  }
  void EndProgram(int status) override {
    ClearStatus();
    exitStatus = status;
    target_.EndProgram(status);
  }

 private:
  void ClearStatus() {
    if (status_ != nullptr) status_->Clear();
  }
  ConsoleStatus* status_;
};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

int FinalStatus(const Program& program, const FaceGate& gate) {
  if (gate.exitStatus >= 0) return gate.exitStatus;
  return program.ExitStatus();
}

int RunConsole(FileSystem& fs, System& system, const std::string& tail, RunMode mode,
               FileSystem* countFs) {
  ConsoleUi console(stdin, stderr);
  console.InstallInterruptHandler();
  ConsoleStatus status(stderr, isatty(fileno(stderr)) != 0);
  FaceGate gate(console, &status);
  Program program(fs, system, gate);
  program.mode = mode;
  program.countFs = countFs;
  program.onRunSummary = [&status](const std::string& line) {
    status.Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  status.Bind(program.main);
  status.progressText = [&program] { return JobProgressText(program); };
  // Cancel is enabled only while work runs; at any other time Ctrl+C does nothing.
  console.onInterrupt = [&program] { program.main.cmdCancel.Click(); };
  program.commandLineTail = tail;
  StartUp(program);
  ShutDown(program);
  status.Clear();
  return FinalStatus(program, gate);
}

int RunWindows(int& argc, char** argv, FileSystem& fs, System& system, const std::string& tail,
               RunMode mode, FileSystem* countFs) {
  std::string error;
  std::unique_ptr<QtFace> face = LoadQtFace(argc, argv, &error);
  if (face == nullptr) {
    std::fprintf(stderr, "mivex: cannot open the windows: %s\n(--console works without them)\n",
                 error.c_str());
    return EXIT_ERROR_REPORTED;
  }
  FaceGate gate(face->ui(), nullptr);
  Program program(fs, system, gate);
  program.mode = mode;
  program.countFs = countFs;
  ShowIdleCaption(program, "");
  face->Bind(program);
  program.commandLineTail = tail;
  StartUp(program);
  int status = program.ended ? FinalStatus(program, gate) : face->Run();
  if (gate.exitStatus >= 0) status = gate.exitStatus;
  // The widgets outlive the program's models: unhook them first.
  face->Unbind();
  return status;
}

}  // namespace
}  // namespace mivex

int main(int argc, char** argv) {
  using namespace mivex;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  bool console = false;
  RunMode mode;
  for (const std::string& argument : arguments) {
    if (!IsProgramOption(argument) || argument == "--") break;
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return EXIT_OK;
    }
    if (argument == "--version") {
      std::printf("mivex %.2f\n%s", VERSION, VERSION_NOTICE);
      return EXIT_OK;
    }
    if (argument == "--console") {
      console = true;
      continue;
    }
    if (argument == "--dry-run" || argument == "-n") {
      mode.dryRun = true;
      continue;
    }
    if (argument == "--verify") {
      mode.verify = true;
      continue;
    }
    std::fprintf(stderr, "mivex: unknown option %s\n\n%s", argument.c_str(), kUsage);
    return EXIT_USAGE;
  }
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) console = true;

  std::string tail = BuildCommandLineTail(arguments);
  DriveTable drives = DriveTable::FromEnvironment();
  std::unique_ptr<System> system = MakePosixSystem(drives, ExecutablePath());
  std::unique_ptr<FileSystem> fs =
      MakePosixFileSystem(drives, [&system] { return system->MonotonicMilliseconds(); });

#ifdef MIVEX_TEST_FAULTS
  // A build for the tests only: the copy of a source named in MIVEX_CORRUPT_COPY reaches
  // the disk with other bytes than it was given.
  FaultyFileSystem faulty(*fs);
  if (const char* part = std::getenv("MIVEX_CORRUPT_COPY")) faulty.CorruptCopy(part);
  FileSystem* used = &faulty;
#else
  FileSystem* used = fs.get();
#endif
  // A dry run sees the drives through a layer that keeps every change to itself.
  std::unique_ptr<DryRun> dryRun;
  if (mode.dryRun) {
    dryRun = std::make_unique<DryRun>(*used, *system);
    used = &dryRun->fs;
  }
  System& usedSystem = dryRun ? static_cast<System&>(dryRun->system) : *system;

  // The source tree is counted ahead through a file system of its own, on its own thread.
  std::unique_ptr<FileSystem> countFs = MakePosixFileSystem(drives);

  if (!console) return RunWindows(argc, argv, *used, usedSystem, tail, mode, countFs.get());
  return RunConsole(*used, usedSystem, tail, mode, countFs.get());
}
