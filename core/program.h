// Everything one run of the program works on: the shared record, the windows as
// models, the log, and the platform it was handed (file system, process, face).
#pragma once

#include <functional>
#include <string>

#include "base/shared_state.h"
#include "core/engine/job_progress.h"
#include "core/engine/run_summary.h"
#include "core/engine/transfer_job.h"
#include "core/log/log_file.h"
#include "core/models/editor/editor_window.h"
#include "core/models/main/main_window.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace mivex {

// What an unattended run reports through its exit status.
struct RunOutcome {
  bool errorReported = false;  // a file error or an interpreter error was shown
  bool cancelled = false;      // Cancel (or Ctrl+C), a cancelled prompt or volume check
};

// What the program's own options ask of every transfer of this run.
struct RunMode {
  bool dryRun = false;  // decide and log everything, change nothing on any drive
  bool verify = false;  // read each copy back from the disk before it is kept
};

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR_REPORTED = 1;
constexpr int EXIT_CANCELLED = 2;
constexpr int EXIT_SECOND_INSTANCE = 3;
constexpr int EXIT_USAGE = 64;

class Program {
 public:
  // Wires the windows' handlers.
  Program(FileSystem& fs, System& system, Ui& ui);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  FileSystem& fs;
  System& system;

 private:
  LogFlushingUi logGate_;  // what the user is shown comes after the log lines before it

 public:
  Ui& ui;

  SharedState state;
  MainWindow main;
  EditorWindow editor;
  FindDialog find;
  AboutBox about;
  LogFile log;

  RunOutcome outcome;
  RunMode mode;
  RunSummary summary;
  JobProgress progress;
  // The options of the copy or move that runs (or ran last). The main window's Ask box
  // changes ask while it runs.
  JobOptions job;
  // Told when a Cancel answer to a question has switched asking off for the rest of the
  // operation.
  std::function<void()> onAskingStopped;
  // A file system of its own for counting the source tree ahead on another thread; none:
  // no count, only what is done is shown.
  FileSystem* countFs = nullptr;
  // Told the summary line at the end of every run.
  std::function<void(const std::string& line)> onRunSummary;
  std::string commandLineTail;
  bool ended = false;  // the program has ended (set before Ui::EndProgram)
  // The main window was closed while work ran: the work was cancelled, and the program
  // closes once it has stopped.
  bool closeRequested = false;

  int ExitStatus() const {
    if (outcome.errorReported) return EXIT_ERROR_REPORTED;
    if (outcome.cancelled) return EXIT_CANCELLED;
    return EXIT_OK;
  }
};

}  // namespace mivex
