#include "core/engine/transfer.h"

#include <set>
#include <vector>

#include "base/text.h"
#include "core/engine/file_errors.h"
#include "core/engine/job_progress.h"
#include "core/engine/run_summary.h"
#include "core/engine/skip_lists.h"
#include "core/log/log_file.h"
#include "core/program.h"
#include "platform/posix/time_resolution.h"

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
  if (!program.main.chkAsk.value()) return IDYES;
  return Ask(program, action, path, icon);
}

void StopAskingOnCancel(Program& program, int answer) {
  if (answer == IDCANCEL) program.main.chkAsk.SetValue(false);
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
  return IgnoredByName(program.state, program.main.chkSkip.value(), name);
}

// Lets the files of a directory that the walk may copy be copied ahead of it, while no
// question about them can come between; the copies not taken are dropped when it goes.
class CopyPlanScope {
 public:
  // ignored tells, for each of names, whether it is ignored by name.
  CopyPlanScope(Program& program, const std::vector<std::string>& names,
                const std::vector<bool>& ignored, const std::set<std::string>& caseSiblings)
      : program_(program) {
    if (program.main.chkAsk.value()) return;
    CopyPlan plan;
    for (size_t i = 0; i < names.size(); ++i) {
      // Names beside a case sibling take the careful path of their own.
      if (!ignored[i] && (caseSiblings.empty() || caseSiblings.count(text::Lower(names[i])) == 0)) {
        plan.names.push_back(names[i]);
      }
    }
    plan.durability = IsMove(program) ? CopyDurability::kDataFlushed : CopyDurability::kNormal;
    plan.verify = program.mode.verify;
    plan.onlyOverExisting = program.main.chkUpdate.value();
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
      program_.log.detailsKnown = true;
      program_.log.detailsPath = file.source;
      program_.log.detailsInfo = file.sourceInfo;
      SetSource(program_, "Copying:", file.sourceShown);
      SetDest(program_, "to:", file.destShown);
      LogStatusLines(program_);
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

// The file phase for one directory. Returns false when the error path was taken.
// caseBlindPath: a directory of sourceDir's path below the operation's source has a
// sibling whose name differs only in case (SUB beside sub), so that entries found under
// another case in the destination may be a sibling's.
bool TransferFiles(Program& program, const std::string& sourceDir, const std::string& destDir,
                   bool caseBlindPath) {
  MainWindow& main = program.main;
  SharedState& state = program.state;

  std::vector<std::string> names;
  if (program.fs.List(sourceDir, main.txtFilespec.text(), ListKind::kFiles, &names) != ERR_NONE) {
    return true;  // a listing that cannot be started processes nothing
  }

  // Names of this directory that another of its names equals but for letter case
  // (a.txt and A.TXT): each has its own copy under its own name, never its sibling's.
  std::set<std::string> caseSiblings;
  for (size_t i = 1; i < names.size(); ++i) {
    // The listing is in case-blind order, so siblings stand side by side.
    if (text::EqualsNoCase(names[i - 1], names[i])) {
      caseSiblings.insert(text::Lower(names[i]));
    }
  }

  // The rules by name stay as they are while a directory is worked through: told once.
  std::vector<bool> ignoredByName(names.size());
  for (size_t i = 0; i < names.size(); ++i) ignoredByName[i] = IgnoredByName(program, names[i]);
  CopyPlanScope plan(program, caseBlindPath ? std::vector<std::string>{} : names, ignoredByName,
                     caseSiblings);
  // The directories that renames changed are flushed once, however the phase ends.
  struct NamesFlushed {
    FileSystem& fs;
    ~NamesFlushed() { (void)fs.FlushNames(); }
  } namesFlushed{program.fs};
  MoveBatch batch(program);

  // Built once per directory; per file only the name is added.
  std::string source = sourceDir;
  std::string dest = destDir;

  for (size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index];
    source.resize(sourceDir.size());
    source += name;
    dest.resize(destDir.size());
    dest += name;

    bool copy = true;
    bool ignored = false;
    bool isNew = false;
    // A file that is not copied for want of consent (the zero-length or the Copy
    // question), or that update mode keeps out, stays where it is in a move: deleting it
    // would lose it.
    bool keepSource = false;
    CopyTarget target = CopyTarget::kReplace;
    bool renamed = false;  // moved by a rename: the source is gone already

    FileInfo sourceInfo;
    if (ErrorCode error = program.fs.GetFileInfo(source, &sourceInfo); error != ERR_NONE) {
      return batch.Finish() && Fail(program, error);
    }
    FileInfo destInfo;
    if (ErrorCode error = program.fs.GetFileInfo(dest, &destInfo); error != ERR_NONE) {
      if (error != ERR_FILE_NOT_FOUND) return batch.Finish() && Fail(program, error);
      isNew = true;
    } else if ((destInfo.copiedFrom.known() && destInfo.copiedFrom != sourceInfo.identity &&
                (IsMove(program) || !destInfo.nameAsAsked)) ||
               (!destInfo.nameAsAsked &&
                (caseBlindPath || caseSiblings.count(text::Lower(name)) != 0))) {
      // Found under a name that this run already wrote from another source, or under
      // another case where a sibling at some level of the path differs only in case
      // (a.txt for A.TXT, SUB\b.dat for SUB\B.DAT beside sub\b.dat), so that the entry may
      // be the sibling's copy: this file gets its own name, or fails where the disk
      // cannot hold both. A copy may replace what an earlier command copied under the
      // same name; a move never, as that copy's source is gone.
      isNew = true;
      target = CopyTarget::kNewName;
    }
    // A file found under another letter case is replaced under the name it has on disk,
    // and shown and reported by that name.
    if (!isNew && !destInfo.nameAsAsked && !destInfo.foundName.empty()) {
      dest.resize(destDir.size());
      dest += destInfo.foundName;
    }
    // Pipes, sockets and devices have nothing a copy could carry: told, never copied.
    if (sourceInfo.kind == EntryKind::kSpecial) {
      copy = false;
      ignored = true;
    }
    if (isNew && main.chkUpdate.value()) {
      copy = false;  // update mode adds no files
      keepSource = true;
    }

    // Only a strictly newer file replaces its destination: newer by at least the step in
    // which a disk with coarse times (FAT, SFTP) keeps them, or it is the same time.
    if (copy && !isNew && !IsNewer(sourceInfo, destInfo)) {
      copy = false;
      // A copy of a file with more names, already there: its other names are linked to it.
      // Only where it is the same (length and time), and never in a move, whose sources go.
      if (sourceInfo.names > 1 && !IsMove(program) && !ignoredByName[index] &&
          sourceInfo.kind == EntryKind::kFile && destInfo.kind == EntryKind::kFile &&
          destInfo.length == sourceInfo.length && !IsNewer(destInfo, sourceInfo)) {
        program.fs.NoteSameCopy(source, dest);
      }
    }
    if (ignoredByName[index]) {
      copy = false;
      ignored = true;
    }
    // What stands at the destination name must be of the source's kind: a file for a
    // file, a link for a link. Anything else there (a directory, a pipe, a link where a
    // file goes) is neither replaced nor taken for the entry's copy.
    if (!isNew && !ignored && destInfo.kind != sourceInfo.kind) {
      if (!batch.Finish()) return false;
      state.errSourceFile = source;
      state.errDestFile = dest;
      return Fail(program, ERR_NOT_A_FILE);
    }

    // Whatever the walk asks or logs next comes after the lines of the files before.
    const bool mayBatch = IsMove(program) && !main.chkAsk.value() && copy && isNew &&
                          sourceInfo.kind == EntryKind::kFile;
    if (!mayBatch && !batch.Finish()) return false;

    // Only a file can be empty: a source swapped for a pipe or a device meanwhile is
    // left to the copy, which refuses it.
    if (state.askZero && copy && sourceInfo.kind == EntryKind::kFile && sourceInfo.length == 0) {
      if (!batch.Finish()) return false;
      std::string question = "File " + text::WithDriveUpper(source) + LF + " is zero bytes long." +
                             LF + "Do you want to copy it anyway?";
      if (program.ui.MessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                PROGRAM_TITLE) == IDNO) {
        copy = false;
        keepSource = true;
      }
    }

    if (main.chkAsk.value() && copy) {
      int answer = Ask(program, "Copy", source, MB_ICONQUESTION);
      if (answer == IDNO) {
        copy = false;
        keepSource = true;
      }
      StopAskingOnCancel(program, answer);
    }

    program.log.detailsKnown = true;
    program.log.detailsPath = source;
    program.log.detailsInfo = sourceInfo;
    if (!copy) {
      SetSource(program, ignored ? "Ignoring:" : "Skipping:", text::WithDriveLower(source));
      SetDest(program, "", "");
      LogStatusLines(program);
      NoteFile(program, ignored ? FileOutcome::kIgnored : FileOutcome::kSkipped, sourceInfo.length);
    } else {
      const std::string destShown = text::WithDriveLower(dest);
      auto showCopying = [&] {
        SetSource(program, "Copying:", text::WithDriveLower(source));
        SetDest(program, "to:", destShown);
      };
      showCopying();
      state.errSourceFile = source;
      state.errDestFile = dest;
      // In a move the copy must be on disk before its source is deleted.
      CopyOptions options(IsMove(program) ? CopyDurability::kFlushed : CopyDurability::kNormal);
      options.target = target;
      options.expected = &sourceInfo;
      options.verify = program.mode.verify;
      options.progress = [&](int64_t copied, int64_t length) {
        return ShowProgress(program, destShown, copied, length);
      };
      // Where Delete is not asked about, a move within one file system is a rename: what
      // copying and deleting would leave, with the file itself under the new name.
      // Not while a batch waits: nothing after its files may be done before them, and the
      // directories that copy in batches do not rename.
      ErrorCode error = ERR_NOT_RENAMED;
      if (IsMove(program) && !main.chkAsk.value() && !keepSource &&
          sourceInfo.kind == EntryKind::kFile && batch.empty()) {
        error = program.fs.MoveByRename(source, dest, options);
        renamed = error == ERR_NONE;
      }
      // A new copy of a move joins the batch; every other file is logged as it goes.
      const bool batched = mayBatch && error == ERR_NOT_RENAMED;
      if (!batched) {
        if (!batch.Finish()) return false;
        showCopying();
        LogStatusLines(program);
        state.errSourceFile = source;
        state.errDestFile = dest;
      }
      if (error == ERR_NOT_RENAMED) {
        if (batched) options.durability = CopyDurability::kDataFlushed;
        error = program.fs.CopyFile(source, dest, options);
      }
      if (main.lblDestFile.caption() != destShown) main.lblDestFile.SetCaption(destShown);
      if (batched && error == ERR_NONE) {
        batch.Add(source, dest, text::WithDriveLower(source), destShown, sourceInfo);
        if (batch.full() && !batch.Finish()) return false;
        if (YieldCancelled(program)) break;
        continue;
      }
      if (batched) {
        // Its line comes after those of the files before, as does the error.
        if (!batch.Finish()) return false;
        showCopying();
        LogStatusLines(program);
        state.errSourceFile = source;
        state.errDestFile = dest;
      }
      if (error == ERR_COPY_CANCELLED) break;  // not copied: the source stays
      if (error == ERR_FILE_ALREADY_EXISTS && target == CopyTarget::kNewName) {
        error = ERR_NAME_TAKEN;
      }
      if (error != ERR_NONE) return Fail(program, error, dest);
      NoteFile(program, FileOutcome::kCopied, sourceInfo.length);
      LogNotKept(program);
    }

    if (IsMove(program) && !ignored && !keepSource) {
      int answer = renamed ? IDYES : AskIfWanted(program, "Delete", source, MB_ICONEXCLAMATION);
      if (answer != IDNO) {
        SetDest(program, "Deleting:", text::WithDriveLower(source));
        LogStatusLines(program);
        // Only the file as it was copied or compared goes: one that changed since stays.
        if (ErrorCode error =
                renamed ? ERR_NONE : program.fs.DeleteUnchangedFile(source, sourceInfo);
            error != ERR_NONE) {
          state.errSourceFile = source;
          return Fail(program, error);
        }
        NoteDeleted(program);
        StopAskingOnCancel(program, answer);
      }
    }

    if (YieldCancelled(program)) break;
  }
  // A cancel comes after the file in hand: the batch before it is finished first.
  return batch.Finish();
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
  MainWindow& main = program.main;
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

  if (!TransferFiles(program, sourceDir, destDir, level.caseBlindPath)) return false;
  FlushLog(program);  // the log gathers a directory's lines and writes them together
  if (state.appState == APP_STATE_IDLE) return false;

  if (!main.chkSubdirs.value()) return false;
  // Every name is gathered before the first descent, so one listing is open at a time.
  if (ErrorCode error =
          program.fs.List(sourceDir, "*", ListKind::kDirectories, &level.subdirectories);
      error != ERR_NONE) {
    ReportFileError(program, error);
    return false;
  }
  if (YieldCancelled(program)) return false;
  SetDest(program, "", "");
  LogStatusLines(program);
  return true;
}

enum class Step { kDescend, kPassed, kEnd };

// Readies the level's next subdirectory: kDescend when it is to be walked (its paths in
// subSource and subDest), kPassed when it is ignored, kEnd when the level ends here.
Step NextSubdirectory(Program& program, const Walk& walk, Level& level) {
  SharedState& state = program.state;
  const std::vector<std::string>& subdirectories = level.subdirectories;
  const size_t i = level.next++;
  const std::string& name = subdirectories[i];
  // A directory beside one whose name differs only in case (sub and SUB) has its own
  // destination under its own name; the listing's case-blind order puts them together.
  // Below such a sibling, every destination directory is the one of the same name.
  const bool hasCaseSibling =
      level.caseBlindPath || (i > 0 && text::EqualsNoCase(subdirectories[i - 1], name)) ||
      (i + 1 < subdirectories.size() && text::EqualsNoCase(subdirectories[i + 1], name));
  std::string subSource = level.sourceDir + name;
  std::string subDest = level.destDir + name;
  SetSource(program, "Reading:", text::WithDriveLower(subSource));
  LogStatusLines(program);

  subSource += '\\';
  if (MatchesSkipDir(state, subSource) || IsRootDestination(program, walk, subSource)) {
    SetSource(program, "Ignoring:", text::WithDriveLower(level.sourceDir + name));
    LogStatusLines(program);
    return Step::kPassed;
  }
  FileInfo found;
  ErrorCode error = program.fs.GetFileInfo(subDest, &found);
  const unsigned attributes = found.attributes;
  if (error == ERR_NONE && !found.nameAsAsked) {
    if (hasCaseSibling) {
      error = ERR_FILE_NOT_FOUND;  // the sibling's
    } else if (!found.foundName.empty()) {
      subDest = level.destDir + found.foundName;  // walked, shown and logged by its name on disk
    }
  }
  if (error == ERR_FILE_NOT_FOUND || error == ERR_PATH_NOT_FOUND) {
    int answer = AskIfWanted(program, "Create", subDest, MB_ICONQUESTION);
    if (answer != IDNO) {
      SetSource(program, "Creating:", text::WithDriveLower(subDest));
      LogStatusLines(program);
      if (ErrorCode createError = hasCaseSibling ? program.fs.CreateDirectoryAsNamed(subDest)
                                                 : program.fs.CreateDirectory(subDest);
          createError != ERR_NONE) {
        ReportFileError(program, createError, subDest);
        return Step::kEnd;
      }
      StopAskingOnCancel(program, answer);
    }
  } else if (error != ERR_NONE) {
    ReportFileError(program, error);
    return Step::kEnd;
  } else if (!(attributes & ATTR_DIRECTORY)) {
    ReportFileError(program, ERR_GENERAL);  // a file is in the way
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

// The walk keeps its levels on a stack of its own, never the machine's: no depth of
// tree can exhaust it.
void TransferLevel(Program& program, const Walk& walk, const std::string& sourceDir,
                   const std::string& destDir) {
  std::vector<Level> levels(1);
  levels.back().sourceDir = sourceDir;
  levels.back().destDir = destDir;
  levels.back().ended = !EnterLevel(program, levels.back());
  for (;;) {
    Level& level = levels.back();
    if (!level.ended && level.next < level.subdirectories.size()) {
      switch (NextSubdirectory(program, walk, level)) {
        case Step::kEnd:
          level.ended = true;
          break;
        case Step::kPassed:
          level.ended = YieldCancelled(program);
          break;
        case Step::kDescend: {
          Level child;
          child.sourceDir = level.subSource;
          child.destDir = level.subDest;
          child.caseBlindPath = level.subCaseBlind;
          levels.push_back(std::move(child));
          levels.back().ended = !EnterLevel(program, levels.back());
          break;
        }
      }
      continue;
    }
    levels.pop_back();
    if (levels.empty()) return;
    FinishSubdirectory(program, levels.back());
    levels.back().ended = YieldCancelled(program);
  }
}

}  // namespace

void TransferDirectory(Program& program, const std::string& sourceDir, const std::string& destDir) {
  JobProgressScope progress(program, sourceDir, destDir);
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
