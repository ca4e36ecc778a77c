#include "core/engine/transfer.h"

#include <set>
#include <vector>

#include "base/text.h"
#include "core/engine/file_decision.h"
#include "core/engine/file_errors.h"
#include "core/engine/job_progress.h"
#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/log/log_file.h"
#include "core/program.h"
#include "platform/file_times.h"

namespace mivex {

namespace {

constexpr char kStopAsking[] = "(Choose Cancel to stop being asked.)";

// What one operation carries through every level of its walk.
struct Walk {
  // The outermost destination: a source subdirectory that is this directory (the
  // destination lies inside the source, under whatever name) is never walked, or the
  // walk would copy its own output again and again until the paths grew too long.
  std::string rootDest;
  FileIdentity rootDestIdentity;
};

// A copy of a large file shows how far it is and lets input through between its
// pieces, so that the window repaints and a Cancel stops it at once.
bool ShowProgress(Program& program, const std::string& destShown, int64_t copied, int64_t length) {
  constexpr int64_t kMegabyte = 1 << 20;
  const int64_t percent = length > 0 ? copied * 100 / length : 100;
  program.main.lblDestFile.SetCaption(destShown + "  " + std::to_string(copied / kMegabyte) +
                                      " of " + std::to_string(length / kMegabyte) + " MB, " +
                                      std::to_string(percent) + "%");
  NoteJobPiece(program, copied);
  program.main.lblDestFile.Repaint();
  program.ui.DoEvents();
  return program.state.appState != APP_STATE_IDLE;
}

bool IsMove(const Program& program) {
  return program.state.appState == APP_STATE_MOVE ||
         program.state.appState == APP_STATE_SCRIPT_MOVE;
}

// Lets pending input through (Cancel, Ask, Log) and tells whether the work was cancelled.
bool YieldCancelled(Program& program) {
  program.ui.DoEvents();
  return program.state.appState == APP_STATE_IDLE;
}

void SetSource(Program& program, std::string verb, std::string path) {
  program.main.lblSource.SetCaption(std::move(verb));
  program.main.lblSourceFile.SetCaption(std::move(path));
}

void SetDest(Program& program, std::string verb, std::string path) {
  program.main.lblDest.SetCaption(std::move(verb));
  program.main.lblDestFile.SetCaption(std::move(path));
}

// Yes, No or Cancel about one action on path (its drive letter in upper case).
int Ask(Program& program, std::string_view action, std::string_view path, int icon) {
  std::string question(action);
  question += ' ';
  question += text::WithDriveUpper(path);
  question += LF;
  question += LF;
  question += kStopAsking;
  return program.ui.MessageBox(question, MB_YESNOCANCEL | icon, ASK_TITLE);
}

// The answer to an optional question: Yes without asking while Ask is off; Cancel
// switches asking off for the rest of the operation.
int AskIfWanted(Program& program, std::string_view action, std::string_view path, int icon) {
  if (!program.job.ask) return IDYES;
  return Ask(program, action, path, icon);
}

void StopAskingOnCancel(Program& program, int answer) {
  if (answer != IDCANCEL) return;
  program.job.ask = false;
  if (program.onAskingStopped) program.onAskingStopped();
}

// Says in the log what the destination disks could not hold of the copies made since
// last asked: once per drive and kind in a run.
void LogNotKept(Program& program) {
  for (const MetadataNotKept& news : program.fs.TakeMetadataNotKept()) {
    std::string what;
    for (auto [bit, name] : {std::pair{KEEPS_OWNER, "owners"}, std::pair{KEEPS_ACL, "ACLs"},
                             std::pair{KEEPS_XATTR, "extended attributes"}}) {
      if (!(news.what & bit)) continue;
      if (!what.empty()) what += ", ";
      what += name;
    }
    if (what.empty()) continue;
    FlushLog(program);  // after the line of the copy that found it
    WriteLogLine(program, "Not kept:" + std::string(1, TAB) + what + " (drive " + news.drive +
                              ": cannot hold them)");
  }
}

// path, when given, is the entry that could not be made: a name the disk refuses is named.
bool Fail(Program& program, ErrorCode error, std::string_view path = {}) {
  // Nothing copied ahead outlives the error: the disk holds what the walk made, no more.
  program.fs.DropPlannedCopies();
  ReportFileError(program, error, path);
  return false;
}

// Whether a file of this name is ignored whatever it holds: temporary files when they are
// skipped, and the types and files the script named.
bool IgnoredByName(Program& program, const std::string& name) {
  return IgnoredByName(program.state, program.job.skipTemporary, name);
}

// Lets the files of a directory that the walk may copy be copied ahead of it, while no
// question about them can come between; the copies not taken are dropped when it goes.
class CopyPlanScope {
 public:
  // ignored tells, for each of names, whether it is ignored by name.
  CopyPlanScope(Program& program, const std::vector<std::string>& names,
                const std::vector<bool>& ignored, const std::set<std::string>& caseSiblings)
      : program_(program) {
    if (program.job.ask) return;
    CopyPlan plan;
    for (size_t i = 0; i < names.size(); ++i) {
      // Names beside a case sibling take the careful path of their own.
      if (!ignored[i] && (caseSiblings.empty() || caseSiblings.count(text::Lower(names[i])) == 0)) {
        plan.names.push_back(names[i]);
      }
    }
    plan.durability = IsMove(program) ? CopyDurability::kDataFlushed : CopyDurability::kNormal;
    plan.verify = program.mode.verify;
    plan.onlyOverExisting = program.job.updateOnly;
    plan.skipEmpty = program.state.askZero;
    program.fs.PlanCopies(std::move(plan));
    active_ = true;
  }
  ~CopyPlanScope() {
    if (active_) program_.fs.DropPlannedCopies();
  }
  CopyPlanScope(const CopyPlanScope&) = delete;
  CopyPlanScope& operator=(const CopyPlanScope&) = delete;

 private:
  Program& program_;
  bool active_ = false;
};

// A move onto another file system deletes its sources in batches: the batch's copies
// and their names are flushed to disk together (kDataFlushed, FlushNames), and only
// then do the batch's sources go. The batch's lines wait until then, so that the log
// reads as a move of one file after another; where one of its sources cannot be
// deleted, the copies of the files after it (all new names) are taken back, and the
// two trees are as a move of one file after another leaves them at that error.
class MoveBatch {
 public:
  static constexpr size_t kFiles = 64;

  explicit MoveBatch(Program& program) : program_(program) {}
  MoveBatch(const MoveBatch&) = delete;
  MoveBatch& operator=(const MoveBatch&) = delete;

  // A file copied (kDataFlushed: not known to be on disk yet) whose source is to go.
  void Add(const std::string& source, const std::string& dest, std::string sourceShown,
           std::string destShown, const FileInfo& sourceInfo) {
    files_.push_back({source, dest, std::move(sourceShown), std::move(destShown), sourceInfo});
  }
  bool full() const { return files_.size() >= kFiles; }
  bool empty() const { return files_.empty(); }

  // Flushes the names, then logs and deletes file after file. False when the error path
  // was taken.
  bool Finish() {
    if (files_.empty()) return true;
    std::vector<File> files = std::move(files_);
    files_.clear();
    SharedState& state = program_.state;
    const ErrorCode flushed = program_.fs.FlushNames();
    for (size_t i = 0; i < files.size(); ++i) {
      const File& file = files[i];
      SetSource(program_, "Copying:", file.sourceShown);
      SetDest(program_, "to:", file.destShown);
      LogStatusLines(program_, file.source, file.sourceInfo);
      state.errSourceFile = file.source;
      state.errDestFile = file.dest;
      if (flushed != ERR_NONE) {
        TakeBack(files, i + 1);
        return Fail(program_, flushed, file.dest);
      }
      NoteFile(program_, FileOutcome::kCopied, file.sourceInfo.length);
      SetDest(program_, "Deleting:", file.sourceShown);
      LogStatusLines(program_);
      if (ErrorCode error = program_.fs.DeleteUnchangedFile(file.source, file.sourceInfo);
          error != ERR_NONE) {
        TakeBack(files, i + 1);
        return Fail(program_, error);
      }
      NoteDeleted(program_);
    }
    return true;
  }

 private:
  struct File {
    std::string source, dest, sourceShown, destShown;
    FileInfo sourceInfo;
  };

  // Removes the copies of files[from...], each only while it is still this run's copy of
  // its source; their sources stay.
  void TakeBack(const std::vector<File>& files, size_t from) {
    program_.fs.DropPlannedCopies();  // nothing more is named after the error
    for (size_t i = from; i < files.size(); ++i) {
      FileInfo there;
      if (program_.fs.GetFileInfo(files[i].dest, &there) == ERR_NONE &&
          there.copiedFrom == files[i].sourceInfo.identity) {
        (void)program_.fs.DeleteUnchangedFile(files[i].dest, there);
      }
    }
  }

  Program& program_;
  std::vector<File> files_;
};

// Names of a directory that another of its names equals but for letter case (a.txt and
// A.TXT): each has its own copy under its own name, never its sibling's.
std::set<std::string> CaseSiblingsOf(const std::vector<std::string>& names) {
  std::set<std::string> caseSiblings;
  for (size_t i = 1; i < names.size(); ++i) {
    // The listing is in case-blind order, so siblings stand side by side.
    if (text::EqualsNoCase(names[i - 1], names[i])) caseSiblings.insert(text::Lower(names[i]));
  }
  return caseSiblings;
}

// The rules by name stay as they are while a directory is worked through: told once.
std::vector<bool> IgnoredByNameOf(Program& program, const std::vector<std::string>& names) {
  std::vector<bool> ignored(names.size());
  for (size_t i = 0; i < names.size(); ++i) ignored[i] = IgnoredByName(program, names[i]);
  return ignored;
}

// Where one file's turn leaves the directory's walk.
enum class Turn { kNext, kStop, kFailed };

// How a copy ended: kBatched, copied and waiting in the move's batch for its source to go.
enum class CopyEnd { kCopied, kRenamed, kBatched, kCancelled, kFailed };

// The directories that renames changed are flushed once, however the phase ends.
struct NamesFlushed {
  FileSystem& fs;
  ~NamesFlushed() { (void)fs.FlushNames(); }
};

// The file phase for one directory: each file is decided from what stands at its two
// names, then asked about, then carried out.
class FilePhase {
 public:
  // caseBlindPath: a directory of sourceDir's path below the operation's source has a
  // sibling whose name differs only in case (SUB beside sub), so that entries found under
  // another case in the destination may be a sibling's.
  FilePhase(Program& program, const std::string& sourceDir, const std::string& destDir,
            bool caseBlindPath, std::vector<std::string> names)
      : program_(program),
        sourceDir_(sourceDir),
        destDir_(destDir),
        caseBlindPath_(caseBlindPath),
        names_(std::move(names)),
        caseSiblings_(CaseSiblingsOf(names_)),
        ignoredByName_(IgnoredByNameOf(program, names_)),
        plan_(program, caseBlindPath ? std::vector<std::string>{} : names_, ignoredByName_,
              caseSiblings_),
        namesFlushed_{program.fs},
        batch_(program),
        source_(sourceDir),
        dest_(destDir) {}

  // False when the error path was taken.
  bool Run() {
    for (size_t index = 0; index < names_.size(); ++index) {
      const Turn turn = TransferFile(index);
      if (turn == Turn::kFailed) return false;
      if (turn == Turn::kStop) break;
    }
    // A cancel comes after the file in hand: the batch before it is finished first.
    return batch_.Finish();
  }

 private:
  Turn TransferFile(size_t index);
  ErrorCode LookUp(FileInfo* sourceInfo, FileInfo* destInfo, bool* destFound);
  FileAction Decide(size_t index, const FileInfo& sourceInfo, const FileInfo* destInfo);
  void TakeNameFound(const FileInfo& destInfo);
  bool AskAboutCopy(const FileInfo& sourceInfo, FileAction* action);
  Turn CarryOut(const FileInfo& sourceInfo, FileAction action, bool mayBatch);
  void ShowNotCopied(FileAction action, const FileInfo& sourceInfo);
  CopyEnd Copy(const FileInfo& sourceInfo, FileAction action, bool mayBatch);
  CopyOptions OptionsFor(const FileInfo& sourceInfo, FileAction action,
                         const std::string& destShown);
  ErrorCode TryRename(const FileInfo& sourceInfo, const CopyOptions& options);
  bool LogCopying(const FileInfo& sourceInfo, const std::string& destShown);
  CopyEnd EndCopy(ErrorCode error, const FileInfo& sourceInfo, CopyTarget target, bool renamed);
  bool DeleteSource(const FileInfo& sourceInfo, bool renamed);

  void ShowCopying(const std::string& destShown) {
    SetSource(program_, "Copying:", text::WithDriveLower(source_));
    SetDest(program_, "to:", destShown);
  }
  void NameInErrors() {
    program_.state.errSourceFile = source_;
    program_.state.errDestFile = dest_;
  }

  Program& program_;
  const std::string& sourceDir_;
  const std::string& destDir_;
  const bool caseBlindPath_;
  const std::vector<std::string> names_;
  const std::set<std::string> caseSiblings_;
  const std::vector<bool> ignoredByName_;
  CopyPlanScope plan_;
  NamesFlushed namesFlushed_;
  MoveBatch batch_;
  // The paths of the file in hand: built once per directory, per file only the name is
  // added.
  std::string source_;
  std::string dest_;
};

Turn FilePhase::TransferFile(size_t index) {
  source_.resize(sourceDir_.size());
  source_ += names_[index];
  dest_.resize(destDir_.size());
  dest_ += names_[index];

  FileInfo sourceInfo;
  FileInfo destInfo;
  bool destFound = false;
  if (ErrorCode error = LookUp(&sourceInfo, &destInfo, &destFound); error != ERR_NONE) {
    if (batch_.Finish()) Fail(program_, error);
    return Turn::kFailed;
  }
  FileAction action = Decide(index, sourceInfo, destFound ? &destInfo : nullptr);
  if (MeetsEntryThere(action)) TakeNameFound(destInfo);
  if (action == FileAction::kUpToDateLinked) program_.fs.NoteSameCopy(source_, dest_);
  if (action == FileAction::kInTheWay) {
    if (batch_.Finish()) {
      NameInErrors();
      Fail(program_, ERR_NOT_A_FILE);
    }
    return Turn::kFailed;
  }

  // Whatever the walk asks or logs next comes after the lines of the files before.
  const bool mayBatch = IsMove(program_) && !program_.job.ask && AddsFile(action) &&
                        sourceInfo.kind == EntryKind::kFile;
  if (!mayBatch && !batch_.Finish()) return Turn::kFailed;
  if (!AskAboutCopy(sourceInfo, &action)) return Turn::kFailed;
  return CarryOut(sourceInfo, action, mayBatch);
}

Turn FilePhase::CarryOut(const FileInfo& sourceInfo, FileAction action, bool mayBatch) {
  bool renamed = false;  // moved by a rename: the source is gone already
  if (Copies(action)) {
    const CopyEnd end = Copy(sourceInfo, action, mayBatch);
    if (end == CopyEnd::kFailed) return Turn::kFailed;
    if (end == CopyEnd::kCancelled) return Turn::kStop;  // not copied: the source stays
    if (end == CopyEnd::kBatched) return YieldCancelled(program_) ? Turn::kStop : Turn::kNext;
    renamed = end == CopyEnd::kRenamed;
  } else {
    ShowNotCopied(action, sourceInfo);
  }
  if (IsMove(program_) && MoveDeletesSource(action) && !DeleteSource(sourceInfo, renamed)) {
    return Turn::kFailed;
  }
  return YieldCancelled(program_) ? Turn::kStop : Turn::kNext;
}

// A file found under another letter case is replaced under the name it has on disk,
// and shown and reported by that name.
void FilePhase::TakeNameFound(const FileInfo& destInfo) {
  if (destInfo.nameAsAsked || destInfo.foundName.empty()) return;
  dest_.resize(destDir_.size());
  dest_ += destInfo.foundName;
}

// What stands at the file's two names; a destination that is not there is no error.
ErrorCode FilePhase::LookUp(FileInfo* sourceInfo, FileInfo* destInfo, bool* destFound) {
  if (ErrorCode error = program_.fs.GetFileInfo(source_, sourceInfo); error != ERR_NONE) {
    return error;
  }
  const ErrorCode error = program_.fs.GetFileInfo(dest_, destInfo);
  *destFound = error == ERR_NONE;
  return error == ERR_FILE_NOT_FOUND ? ERR_NONE : error;
}

FileAction FilePhase::Decide(size_t index, const FileInfo& sourceInfo, const FileInfo* destInfo) {
  FileFacts facts{sourceInfo};
  facts.dest = destInfo;
  facts.move = IsMove(program_);
  facts.updateOnly = program_.job.updateOnly;
  facts.ignoredByName = ignoredByName_[index];
  facts.caseSibling = caseBlindPath_ || (!caseSiblings_.empty() &&
                                         caseSiblings_.count(text::Lower(names_[index])) != 0);
  return DecideFile(facts);
}

// The zero-length question, then Copy while Ask is on: a No declines the copy. False
// when the error path was taken.
bool FilePhase::AskAboutCopy(const FileInfo& sourceInfo, FileAction* action) {
  if (!Copies(*action)) return true;
  // Only a file can be empty: a source swapped for a pipe or a device meanwhile is
  // left to the copy, which refuses it.
  if (program_.state.askZero && sourceInfo.kind == EntryKind::kFile && sourceInfo.length == 0) {
    if (!batch_.Finish()) return false;
    std::string question = "File " + text::WithDriveUpper(source_) + LF + " is zero bytes long." +
                           LF + "Do you want to copy it anyway?";
    if (program_.ui.MessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                               PROGRAM_TITLE) == IDNO) {
      *action = FileAction::kDeclined;
      return true;
    }
  }
  if (program_.job.ask) {
    const int answer = Ask(program_, "Copy", source_, MB_ICONQUESTION);
    if (answer == IDNO) *action = FileAction::kDeclined;
    StopAskingOnCancel(program_, answer);
  }
  return true;
}

void FilePhase::ShowNotCopied(FileAction action, const FileInfo& sourceInfo) {
  const bool ignored = action == FileAction::kIgnore;
  SetSource(program_, ignored ? "Ignoring:" : "Skipping:", text::WithDriveLower(source_));
  SetDest(program_, "", "");
  LogStatusLines(program_, source_, sourceInfo);
  NoteFile(program_, ignored ? FileOutcome::kIgnored : FileOutcome::kSkipped, sourceInfo.length);
}

// The file's line, after those of the batch before it. False when the error path was
// taken.
bool FilePhase::LogCopying(const FileInfo& sourceInfo, const std::string& destShown) {
  if (!batch_.Finish()) return false;
  ShowCopying(destShown);
  LogStatusLines(program_, source_, sourceInfo);
  NameInErrors();
  return true;
}

CopyEnd FilePhase::Copy(const FileInfo& sourceInfo, FileAction action, bool mayBatch) {
  const std::string destShown = text::WithDriveLower(dest_);
  ShowCopying(destShown);
  NameInErrors();
  CopyOptions options = OptionsFor(sourceInfo, action, destShown);
  ErrorCode error = TryRename(sourceInfo, options);
  const bool renamed = error == ERR_NONE;
  // A new copy of a move joins the batch; every other file is logged as it goes.
  const bool batched = mayBatch && error == ERR_NOT_RENAMED;
  if (!batched && !LogCopying(sourceInfo, destShown)) return CopyEnd::kFailed;
  if (error == ERR_NOT_RENAMED) {
    if (batched) options.durability = CopyDurability::kDataFlushed;
    error = program_.fs.CopyFile(source_, dest_, options);
  }
  program_.main.lblDestFile.SetCaption(destShown);  // no longer how far the copy is
  if (batched && error == ERR_NONE) {
    batch_.Add(source_, dest_, text::WithDriveLower(source_), destShown, sourceInfo);
    return batch_.full() && !batch_.Finish() ? CopyEnd::kFailed : CopyEnd::kBatched;
  }
  // Its line comes after those of the files before, as does the error.
  if (batched && !LogCopying(sourceInfo, destShown)) return CopyEnd::kFailed;
  return EndCopy(error, sourceInfo, options.target, renamed);
}

// The options of the file's copy (or rename); its progress is shown as destShown.
CopyOptions FilePhase::OptionsFor(const FileInfo& sourceInfo, FileAction action,
                                  const std::string& destShown) {
  // In a move the copy must be on disk before its source is deleted.
  CopyOptions options(IsMove(program_) ? CopyDurability::kFlushed : CopyDurability::kNormal);
  options.target = action == FileAction::kCopyOwnName ? CopyTarget::kNewName : CopyTarget::kReplace;
  options.expected = &sourceInfo;
  options.verify = program_.mode.verify;
  options.progress = [this, &destShown](int64_t copied, int64_t length) {
    return ShowProgress(program_, destShown, copied, length);
  };
  return options;
}

// A copy or rename that did not join the batch: counted, or its error reported.
CopyEnd FilePhase::EndCopy(ErrorCode error, const FileInfo& sourceInfo, CopyTarget target,
                           bool renamed) {
  if (error == ERR_NONE) {
    NoteFile(program_, FileOutcome::kCopied, sourceInfo.length);
    LogNotKept(program_);
    return renamed ? CopyEnd::kRenamed : CopyEnd::kCopied;
  }
  if (error == ERR_COPY_CANCELLED) return CopyEnd::kCancelled;
  if (error == ERR_FILE_ALREADY_EXISTS && target == CopyTarget::kNewName) error = ERR_NAME_TAKEN;
  Fail(program_, error, dest_);
  return CopyEnd::kFailed;
}

// Where Delete is not asked about, a move within one file system is a rename: what
// copying and deleting would leave, with the file itself under the new name. Not while a
// batch waits: nothing after its files may be done before them, and the directories that
// copy in batches do not rename. ERR_NOT_RENAMED where the file is to be copied.
ErrorCode FilePhase::TryRename(const FileInfo& sourceInfo, const CopyOptions& options) {
  if (!IsMove(program_) || program_.job.ask || sourceInfo.kind != EntryKind::kFile ||
      !batch_.empty()) {
    return ERR_NOT_RENAMED;
  }
  return program_.fs.MoveByRename(source_, dest_, options);
}

// Deletes the source of a move once its copy is there (asked about while Ask is on).
// False when the error path was taken.
bool FilePhase::DeleteSource(const FileInfo& sourceInfo, bool renamed) {
  const int answer = renamed ? IDYES : AskIfWanted(program_, "Delete", source_, MB_ICONEXCLAMATION);
  if (answer == IDNO) return true;
  SetDest(program_, "Deleting:", text::WithDriveLower(source_));
  LogStatusLines(program_);
  // Only the file as it was copied or compared goes: one that changed since stays.
  if (!renamed) {
    if (ErrorCode error = program_.fs.DeleteUnchangedFile(source_, sourceInfo); error != ERR_NONE) {
      program_.state.errSourceFile = source_;
      return Fail(program_, error);
    }
  }
  NoteDeleted(program_);
  StopAskingOnCancel(program_, answer);
  return true;
}

// The file phase for one directory. Returns false when the error path was taken.
bool TransferFiles(Program& program, const std::string& sourceDir, const std::string& destDir,
                   bool caseBlindPath, std::vector<std::string> names) {
  FilePhase phase(program, sourceDir, destDir, caseBlindPath, std::move(names));
  return phase.Run();
}

// Whether directory is the operation's destination, reached under another name or not.
bool IsRootDestination(Program& program, const Walk& walk, const std::string& directory) {
  if (text::EqualsNoCase(directory, walk.rootDest)) return true;
  FileInfo info;
  return walk.rootDestIdentity.known() && program.fs.GetFileInfo(directory, &info) == ERR_NONE &&
         info.identity == walk.rootDestIdentity;
}

// One directory of the walk: its files done, then its subdirectories one after another.
struct Level {
  std::string sourceDir, destDir;
  std::vector<std::string> subdirectories;
  size_t next = 0;     // the subdirectory to go to next
  bool ended = false;  // nothing more is done at this level
  // This directory, or one above it, has a sibling whose name differs only in case.
  bool caseBlindPath = false;
  // The subdirectory walked below this level, finished once its walk is done, and what
  // its source was before the walk went in (a move changes its time).
  std::string subSource, subDest;
  bool subCaseBlind = false;
  FileInfo subSourceBefore;
  bool subSourceKnown = false;
};

// Enters a level: its files, then the names of its subdirectories. False when nothing
// below it is to be walked.
bool EnterLevel(Program& program, Level& level) {
  SharedState& state = program.state;
  const std::string& sourceDir = level.sourceDir;
  const std::string& destDir = level.destDir;

  if (MatchesSkipDir(state, sourceDir)) {
    SetSource(program, "Ignoring:", text::WithDriveLower(sourceDir));
    SetDest(program, "", "");
    LogStatusLines(program);
    return false;
  }
  if (SameDirectory(program.fs, sourceDir, destDir)) ReportFileError(program, ERR_SAME_DIRECTORY);
  if (YieldCancelled(program)) return false;

  // One pass over the directory names its files and its subdirectories (the file phase
  // makes no directory), every name gathered before the first descent, so that one
  // listing is open at a time.
  std::vector<std::string> files;
  const ErrorCode listed =
      program.fs.ListEntries(sourceDir, program.job.filespec, &files,
                             program.job.subdirectories ? &level.subdirectories : nullptr);
  // A listing that cannot be started processes no file.
  if (listed == ERR_NONE &&
      !TransferFiles(program, sourceDir, destDir, level.caseBlindPath, std::move(files))) {
    return false;
  }
  FlushLog(program);  // the log gathers a directory's lines and writes them together
  if (state.appState == APP_STATE_IDLE) return false;

  if (!program.job.subdirectories) return false;
  if (listed != ERR_NONE) {
    ReportFileError(program, listed);
    return false;
  }
  if (YieldCancelled(program)) return false;
  SetDest(program, "", "");
  LogStatusLines(program);
  return true;
}

// Whether the subdirectory at index has a sibling whose name differs only in case (sub
// and SUB): it then has its own destination under its own name. The listing's case-blind
// order puts such siblings together. Below one, every destination directory is the one
// of the same name.
bool HasCaseSibling(const Level& level, size_t index) {
  const std::vector<std::string>& names = level.subdirectories;
  const std::string& name = names[index];
  return level.caseBlindPath || (index > 0 && text::EqualsNoCase(names[index - 1], name)) ||
         (index + 1 < names.size() && text::EqualsNoCase(names[index + 1], name));
}

// Looks for the destination of a subdirectory at *subDest: found under another case, it
// is walked, shown and logged by its name on disk, unless it is a case sibling's.
ErrorCode FindSubDestination(Program& program, const std::string& destDir, bool hasCaseSibling,
                             std::string* subDest, unsigned* attributes) {
  FileInfo found;
  ErrorCode error = program.fs.GetFileInfo(*subDest, &found);
  *attributes = found.attributes;
  if (error != ERR_NONE || found.nameAsAsked) return error;
  if (hasCaseSibling) return ERR_FILE_NOT_FOUND;  // the sibling's
  if (!found.foundName.empty()) *subDest = destDir + found.foundName;
  return ERR_NONE;
}

// Makes the destination of a subdirectory ready to walk into, as the lookup found it:
// created where missing (unless that is declined). False after an error, reported.
bool ReadySubDestination(Program& program, ErrorCode found, unsigned attributes,
                         const std::string& subDest, bool hasCaseSibling) {
  if (found == ERR_FILE_NOT_FOUND || found == ERR_PATH_NOT_FOUND) {
    const int answer = AskIfWanted(program, "Create", subDest, MB_ICONQUESTION);
    if (answer == IDNO) return true;
    SetSource(program, "Creating:", text::WithDriveLower(subDest));
    LogStatusLines(program);
    if (ErrorCode error = hasCaseSibling ? program.fs.CreateDirectoryAsNamed(subDest)
                                         : program.fs.CreateDirectory(subDest);
        error != ERR_NONE) {
      ReportFileError(program, error, subDest);
      return false;
    }
    StopAskingOnCancel(program, answer);
    return true;
  }
  if (found != ERR_NONE) {
    ReportFileError(program, found);
    return false;
  }
  if (!(attributes & ATTR_DIRECTORY)) {
    ReportFileError(program, ERR_GENERAL);  // a file is in the way
    return false;
  }
  return true;
}

enum class Step { kDescend, kPassed, kEnd };

// Readies the level's next subdirectory: kDescend when it is to be walked (its paths in
// subSource and subDest), kPassed when it is ignored, kEnd when the level ends here.
Step NextSubdirectory(Program& program, const Walk& walk, Level& level) {
  const size_t index = level.next++;
  const std::string& name = level.subdirectories[index];
  const bool hasCaseSibling = HasCaseSibling(level, index);
  std::string subSource = level.sourceDir + name;
  std::string subDest = level.destDir + name;
  SetSource(program, "Reading:", text::WithDriveLower(subSource));
  LogStatusLines(program);

  subSource += '\\';
  if (MatchesSkipDir(program.state, subSource) || IsRootDestination(program, walk, subSource)) {
    SetSource(program, "Ignoring:", text::WithDriveLower(level.sourceDir + name));
    LogStatusLines(program);
    return Step::kPassed;
  }
  unsigned attributes = 0;
  const ErrorCode found =
      FindSubDestination(program, level.destDir, hasCaseSibling, &subDest, &attributes);
  if (!ReadySubDestination(program, found, attributes, subDest, hasCaseSibling)) {
    return Step::kEnd;
  }

  subDest += '\\';
  level.subSourceKnown = program.fs.GetFileInfo(subSource, &level.subSourceBefore) == ERR_NONE;
  if (YieldCancelled(program)) return Step::kEnd;
  level.subSource = std::move(subSource);
  level.subDest = std::move(subDest);
  level.subCaseBlind = hasCaseSibling;
  return Step::kDescend;
}

// Gives a destination directory whose contents are in what it carries of its source.
void CarryDirectory(Program& program, const std::string& source, const std::string& dest,
                    const FileInfo& sourceBefore) {
  DirectoryMetadata metadata;
  metadata.modified = sourceBefore.modified;
  (void)program.fs.CopyDirectoryPermissions(source, dest, metadata);
  LogNotKept(program);
}

// After the walk below the level's current subdirectory: what it carries of its source,
// and in a move the removal of its source.
void FinishSubdirectory(Program& program, const Level& level) {
  const std::string& subSource = level.subSource;
  // Once its contents are in, so that a read-only directory can still be filled and its
  // time is not changed again by what goes into it.
  if (program.state.appState != APP_STATE_IDLE && level.subSourceKnown) {
    CarryDirectory(program, subSource, level.subDest, level.subSourceBefore);
  }
  if (!IsMove(program)) return;
  std::string removed = subSource.substr(0, subSource.size() - 1);
  int answer = AskIfWanted(program, "Remove", removed, MB_ICONEXCLAMATION);
  if (answer == IDNO) return;
  SetSource(program, "Removing:", text::WithDriveLower(removed));
  LogStatusLines(program);
  // A directory still holding an ignored file stays; other failures pass.
  if (program.fs.RemoveDirectory(removed) == ERR_PATH_FILE_ACCESS) {
    program.main.lblSource.SetCaption("Kept:   ");
    LogStatusLines(program);
  }
  StopAskingOnCancel(program, answer);
}

// Enters a level below those walked: its files, then the names of its subdirectories.
void Enter(Program& program, std::vector<Level>& levels, Level level) {
  levels.push_back(std::move(level));
  levels.back().ended = !EnterLevel(program, levels.back());
}

// The level of the subdirectory that level readied.
Level Below(const Level& level) {
  Level child;
  child.sourceDir = level.subSource;
  child.destDir = level.subDest;
  child.caseBlindPath = level.subCaseBlind;
  return child;
}

// Leaves the deepest level: its directory is finished at the level above.
void Leave(Program& program, std::vector<Level>& levels) {
  levels.pop_back();
  if (levels.empty()) return;
  FinishSubdirectory(program, levels.back());
  levels.back().ended = YieldCancelled(program);
}

// The walk keeps its levels on a stack of its own, never the machine's: no depth of
// tree can exhaust it.
void TransferLevel(Program& program, const Walk& walk, const std::string& sourceDir,
                   const std::string& destDir) {
  std::vector<Level> levels;
  Level top;
  top.sourceDir = sourceDir;
  top.destDir = destDir;
  Enter(program, levels, std::move(top));
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.ended || level.next >= level.subdirectories.size()) {
      Leave(program, levels);
      continue;
    }
    const Step step = NextSubdirectory(program, walk, level);
    if (step == Step::kDescend) {
      Enter(program, levels, Below(level));
    } else {
      level.ended = step == Step::kEnd || YieldCancelled(program);
    }
  }
}

}  // namespace

void TransferDirectory(Program& program, const TransferJob& job) {
  program.job = job.options;
  const std::string& sourceDir = job.sourceDir;
  const std::string& destDir = job.destDir;
  JobProgressScope progress(program, job);
  Walk walk{destDir, {}};
  FileInfo destInfo;
  if (program.fs.GetFileInfo(destDir, &destInfo) == ERR_NONE)
    walk.rootDestIdentity = destInfo.identity;
  FileInfo sourceInfo;
  const bool sourceKnown = program.fs.GetFileInfo(sourceDir, &sourceInfo) == ERR_NONE;
  // Names that are one file in the source are one file at the destination, within
  // this command.
  program.fs.BeginHardLinks();
  TransferLevel(program, walk, sourceDir, destDir);
  program.fs.EndHardLinks();
  // The destination itself was written into, as its subdirectories were; not the same
  // directory, and not one the walk stopped in.
  if (sourceKnown && program.state.appState != APP_STATE_IDLE && destInfo.identity.known() &&
      destInfo.identity != sourceInfo.identity) {
    CarryDirectory(program, sourceDir, destDir, sourceInfo);
  }
}

}  // namespace mivex
