#include "app/run_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_options.h"
#include "app/qt_face_library.h"
#include "base/version_notice.h"
#include "core/command_line.h"
#include "core/engine/job_progress.h"
#include "core/engine/run_summary.h"
#include "core/program.h"
#include "core/start_up.h"
#include "faces/console/console_status.h"
#include "faces/console/console_ui.h"
#include "platform/dry_run/dry_run_file_system.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/paths/host_paths.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/process/posix_system.h"
#include "platform/ui_wrapper.h"

namespace mivex {
namespace {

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

int FinalStatus(const Program& program, const FaceGate& gate) {
  if (gate.exitStatus >= 0) return gate.exitStatus;
  return program.ExitStatus();
}

int RunConsole(FileSystem& fs, System& system, const std::string& tail, RunMode mode,
               FileSystem* countFs) {
  ConsoleUi console(stdin, stderr);
  console.InstallInterruptHandler();
  const bool onTerminal = isatty(fileno(stderr)) != 0;
  ConsoleStatus status(stderr, onTerminal);
  FaceGate gate(console, &status);
  Program program(fs, system, gate);
  program.mode = mode;
  // The totals are shown only on the status line: an unattended run does not count.
  program.countFs = onTerminal ? countFs : nullptr;
  program.onRunSummary = [&status](const std::string& line) {
    status.Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  status.Bind(program.main);
  status.progressText = [&program] { return JobProgressText(program); };
  // Each cancel signal presses Cancel once, where the run next lets input through
  // (one that came during start-up stops the start-up script before its first command).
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
  // Also where nobody sees the window any more (a run that a close or the session's end
  // cancelled), the summary stays in the session's log.
  program.onRunSummary = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  };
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

int RunProgram(int argc, char** argv, const FileSystemLayer& layer,
               ReadBackObserver beforeReadBack) {
  ProgramOptions options =
      ParseProgramOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!options.unknown.empty()) {
    // Two lines, as the system's own tools answer; the option as typed, but for
    // control characters, which would steer the terminal.
    std::string shown = options.unknown;
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    std::fprintf(stderr,
                 "mivex: unrecognized option '%s'\n"
                 "Try 'mivex --help' for more information.\n",
                 shown.c_str());
    return EXIT_USAGE;
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return EXIT_OK;
  }
  if (options.version) {
    std::printf("mivex %.2f\n%s", VERSION, VERSION_NOTICE);
    return EXIT_OK;
  }
  RunMode mode;
  mode.dryRun = options.dryRun;
  mode.verify = options.verify;
  bool console = options.console || (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"));
  std::string tail = BuildCommandLineTail(options.tail);
  // Console mode ends after start-up: without a start-up script it would do nothing.
  if (console && AutoexecScriptOf(tail).empty()) {
    std::fprintf(stderr, "mivex: nothing to do: console mode needs Autoexec=NAME\n\n%s",
                 UsageText());
    return EXIT_USAGE;
  }
  DriveTable drives = DriveTable::FromEnvironment();
  std::unique_ptr<System> system = MakePosixSystem(drives, ExecutablePath());
  // A dry run writes nothing on any drive, not even to find out how a disk keeps times.
  const DiskProbes probes = mode.dryRun ? DiskProbes::kReadOnly : DiskProbes::kMayWrite;
  std::unique_ptr<FileSystem> fs = MakePosixFileSystem(
      drives, [&system] { return system->MonotonicMilliseconds(); }, {}, probes,
      std::move(beforeReadBack));

  FileSystem* used = layer ? &layer(*fs) : fs.get();
  // A dry run sees the drives through a layer that keeps every change to itself.
  std::unique_ptr<DryRun> dryRun;
  if (mode.dryRun) {
    dryRun = std::make_unique<DryRun>(*used, *system);
    used = &dryRun->fs;
  }
  System& usedSystem = dryRun ? static_cast<System&>(dryRun->system) : *system;

  // The source tree is counted ahead through a file system of its own, on its own thread.
  // It only counts: it need not know how the disks keep times, and writes nothing.
  std::unique_ptr<FileSystem> countFs = MakePosixFileSystem(drives, {}, {}, DiskProbes::kReadOnly);

  if (!console) return RunWindows(argc, argv, *used, usedSystem, tail, mode, countFs.get());
  return RunConsole(*used, usedSystem, tail, mode, countFs.get());
}

}  // namespace mivex
