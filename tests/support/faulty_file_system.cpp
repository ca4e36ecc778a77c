/*
 * Stands in front of target_ and lets a test decide which calls fail. Fail stores faults; the
 * overridden operations other than MoveByRename hand their path to Check, which counts the call
 * and returns the first fault that fits, and target_ is asked only when there is none. CopyFile
 * adds two effects that are used up once, a changed source and a half-written copy. MoveByRename
 * declines while something waits for the copy or delete it would replace, so that the fault is met
 * there. Files opened here come back wrapped, so their writes pass through Check too.
 */
#include "tests/support/faulty_file_system.h"

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "platform/posix/copy/pending_file.h"

namespace mivex {

namespace {

// Writes through a file opened by the faulty file system, failing where told to.
class FaultyTextFile : public TextFile {
 public:
  // check runs before each write, so a failing write passes no bytes to target. Reads and closing
  // are not checked.
  FaultyTextFile(std::unique_ptr<TextFile> target, std::function<ErrorCode()> check)
      : target_(std::move(target)), check_(std::move(check)) {}
  ErrorCode Write(std::string_view bytes) override {
    ErrorCode error = check_();
    return error != ERR_NONE ? error : target_->Write(bytes);
  }
  ErrorCode Read(size_t count, std::string* out) override { return target_->Read(count, out); }
  ErrorCode Close() override { return target_->Close(); }

 private:
  std::unique_ptr<TextFile> target_;
  std::function<ErrorCode()> check_;
};

// The directory part of a path, with its final separator ("C:\DATA\" for "C:\DATA\X").
std::string_view DirectoryPart(std::string_view path) {
  // A path without a separator keeps its first two characters: "C:X" gives "C:".
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path.substr(0, 2) : path.substr(0, cut + 1);
}

}  // namespace

// Faults are tried in the order they were added. With one for a single call and then one for ever,
// the first call gets the first error and later calls the second.
void FaultyFileSystem::Fail(FsOperation operation, ErrorCode error, std::string pathPart,
                            int times) {
  faults_.push_back({operation, error, std::move(pathPart), times});
}

// There is one such setting: a second call replaces the first, even if that was not yet used.
void FaultyFileSystem::StopCopyHalfway(std::string pathPart, ErrorCode error, bool keepPartial) {
  halfway_ = {std::move(pathPart), error, keepPartial, true};
}

// Each call adds one change, so naming the same part twice changes the source on two copies.
void FaultyFileSystem::ChangeSourceOnCopy(std::string pathPart) {
  changeOnCopy_.push_back(std::move(pathPart));
}

void FaultyFileSystem::NeverRename(std::string pathPart) {
  neverRenamed_.push_back(std::move(pathPart));
}

// The counts that Calls reports are kept; a test that needs a fresh count must take the
// difference.
void FaultyFileSystem::ClearFaults() {
  faults_.clear();
  changeOnCopy_.clear();
  neverRenamed_.clear();
  halfway_.armed = false;
  keptPartials_.clear();
}

int FaultyFileSystem::Calls(FsOperation operation) const {
  return calls_[static_cast<int>(operation)];
}

// Counts the call even when it then fails. At most one fault is charged per call, the first that
// fits.
ErrorCode FaultyFileSystem::Check(FsOperation operation, std::string_view path) {
  ++calls_[static_cast<int>(operation)];
  for (Fault& fault : faults_) {
    if (fault.operation != operation || fault.times == 0) continue;
    if (!fault.pathPart.empty() && text::FindNoCase(path, fault.pathPart) == text::npos) continue;
    // A limit of 2 goes to 1, then 0, after which the fault stays in the list but is passed over.
    // A limit of -1 is not lowered and so does not run out.
    if (fault.times > 0) --fault.times;
    return fault.error;
  }
  return ERR_NONE;
}

// Uses the same match as Check but leaves limits and counts alone, so the fault is still there for
// the copy or delete that follows.
bool FaultyFileSystem::Awaits(FsOperation operation, std::string_view path) const {
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && fault.times != 0 &&
        (fault.pathPart.empty() || text::FindNoCase(path, fault.pathPart) != text::npos)) {
      return true;
    }
  }
  return false;
}

ErrorCode FaultyFileSystem::ListEntries(std::string_view directory, std::string_view pattern,
                                        std::vector<std::string>* files,
                                        std::vector<std::string>* directories) {
  // Either list may be null. Those given are emptied, so a failed listing does not leave earlier
  // names behind.
  if (ErrorCode error = Check(FsOperation::kList, directory); error != ERR_NONE) {
    if (files != nullptr) files->clear();
    if (directories != nullptr) directories->clear();
    return error;
  }
  return target_.ListEntries(directory, pattern, files, directories);
}

ErrorCode FaultyFileSystem::GetAttributes(std::string_view path, unsigned* attributes) {
  if (ErrorCode error = Check(FsOperation::kGetAttributes, path); error != ERR_NONE) return error;
  return target_.GetAttributes(path, attributes);
}

ErrorCode FaultyFileSystem::GetFileInfo(std::string_view path, FileInfo* info) {
  if (ErrorCode error = Check(FsOperation::kGetFileInfo, path); error != ERR_NONE) return error;
  return target_.GetFileInfo(path, info);
}

ErrorCode FaultyFileSystem::CopyFile(std::string_view source, std::string_view destination,
                                     const CopyOptions& options) {
  // A fault set for either path applies: "the copy to D:\X" or "the copy of C:\X".
  std::string both = std::string(source) + "\n" + std::string(destination);
  // This comes before the one-time effects: a copy refused here leaves a waiting change or
  // half-way stop for a later copy. The line feed between the paths keeps a part from matching
  // across the end of one and the start of the other.
  if (ErrorCode error = Check(FsOperation::kCopyFile, both); error != ERR_NONE) return error;
  for (auto part = changeOnCopy_.begin(); part != changeOnCopy_.end(); ++part) {
    if (text::FindNoCase(source, *part) == text::npos) continue;
    // Removed before the file is opened, so the change is used up even if the append fails. The
    // loop must end after this, as erase makes its iterator invalid.
    changeOnCopy_.erase(part);
    std::unique_ptr<TextFile> file;
    // Goes to target_ directly, so this append neither counts as an open or a write nor sets off
    // faults meant for the caller's own.
    if (target_.OpenTextFile(source, TextMode::kAppend, &file) == ERR_NONE) {
      (void)file->Write("+");
      (void)file->Close();
    }
    break;
  }
  bool halfwayHere = halfway_.armed && (halfway_.pathPart.empty() ||
                                        text::FindNoCase(source, halfway_.pathPart) != text::npos);
  if (!halfwayHere) return target_.CopyFile(source, destination, options);

  // As a disk that fills up would: half the data in the hidden temporary copy, then
  // the failure; the destination itself is untouched.
  halfway_.armed = false;
  // The length is read after any appended byte: a source of 6 bytes changed above counts as 7, and
  // 3 are written.
  FileInfo info;
  std::unique_ptr<TextFile> input;
  if (ErrorCode error = target_.GetFileInfo(source, &info); error != ERR_NONE) return error;
  // A link has no half: it fails before anything of it is made.
  if (info.kind == EntryKind::kLink) return halfway_.error;
  if (ErrorCode error = target_.OpenTextFile(source, TextMode::kRead, &input); error != ERR_NONE)
    return error;
  std::string half;
  // Integer division rounds down: of 7 bytes 3 are asked for, and of 1 byte none, which leaves an
  // empty temporary copy.
  ErrorCode error = input->Read(static_cast<size_t>(info.length / 2), &half);
  (void)input->Close();
  if (error != ERR_NONE) return error;
  // Splits as DirectoryPart does, so the two pieces make up the whole path: "D:\DATA\X" gives "X",
  // and "D:X" gives "X" after the drive's two characters.
  size_t cut = destination.find_last_of("\\/");
  std::string name(cut == std::string_view::npos ? destination.substr(2)
                                                 : destination.substr(cut + 1));
  std::string temporary = std::string(DirectoryPart(destination)) + IncompleteCopyName(name);
  std::unique_ptr<TextFile> output;
  // Failing to make the partial copy does not matter to the caller, who gets the chosen error
  // either way.
  if (target_.OpenTextFile(temporary, TextMode::kCreate, &output) == ERR_NONE) {
    (void)output->Write(half);
    (void)output->Close();
  }
  // Kept under the destination's path, not the temporary's, because that is what
  // DeleteIncompleteCopy is given.
  if (halfway_.keepPartial) keptPartials_.emplace_back(destination);
  return halfway_.error;
}

// Counts no call and uses up no fault, and faults set for kRenameFile do not apply here.
ErrorCode FaultyFileSystem::MoveByRename(std::string_view source, std::string_view destination,
                                         const CopyOptions& options) {
  const std::string both = std::string(source) + "\n" + std::string(destination);
  auto named = [&](const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
      if (text::FindNoCase(source, part) != text::npos) return true;
    }
    return false;
  };
  // An armed half-way stop blocks every rename, whatever source it names. A delete fault is looked
  // for under the source alone, since that is the file a move deletes.
  if (Awaits(FsOperation::kCopyFile, both) || Awaits(FsOperation::kDeleteFile, source) ||
      halfway_.armed || named(changeOnCopy_) || named(neverRenamed_)) {
    return ERR_NOT_RENAMED;
  }
  return target_.MoveByRename(source, destination, options);
}

ErrorCode FaultyFileSystem::DeleteIncompleteCopy(std::string_view destination) {
  if (ErrorCode error = Check(FsOperation::kDeleteIncompleteCopy, destination); error != ERR_NONE)
    return error;
  // The whole path must match, ignoring case, not just a part. The refusal lasts until
  // ClearFaults.
  bool kept = std::any_of(keptPartials_.begin(), keptPartials_.end(),
                          [&](const std::string& d) { return text::EqualsNoCase(d, destination); });
  if (kept) return ERR_PERMISSION_DENIED;
  return target_.DeleteIncompleteCopy(destination);
}

ErrorCode FaultyFileSystem::DeleteFile(std::string_view path) {
  if (ErrorCode error = Check(FsOperation::kDeleteFile, path); error != ERR_NONE) return error;
  return target_.DeleteFile(path);
}

// Shares kDeleteFile with DeleteFile, so one fault covers both and Calls adds them together.
ErrorCode FaultyFileSystem::DeleteUnchangedFile(std::string_view path, const FileInfo& expected) {
  if (ErrorCode error = Check(FsOperation::kDeleteFile, path); error != ERR_NONE) return error;
  return target_.DeleteUnchangedFile(path, expected);
}

// Both paths go into one check, so a fault that fits either applies and is charged once.
ErrorCode FaultyFileSystem::RenameFile(std::string_view from, std::string_view to) {
  std::string both = std::string(from) + "\n" + std::string(to);
  if (ErrorCode error = Check(FsOperation::kRenameFile, both); error != ERR_NONE) return error;
  return target_.RenameFile(from, to);
}

ErrorCode FaultyFileSystem::CreateDirectory(std::string_view path) {
  if (ErrorCode error = Check(FsOperation::kCreateDirectory, path); error != ERR_NONE) return error;
  return target_.CreateDirectory(path);
}

// Shares kCreateDirectory with CreateDirectory, in faults and in counts.
ErrorCode FaultyFileSystem::CreateDirectoryAsNamed(std::string_view path) {
  if (ErrorCode error = Check(FsOperation::kCreateDirectory, path); error != ERR_NONE) return error;
  return target_.CreateDirectoryAsNamed(path);
}

ErrorCode FaultyFileSystem::RemoveDirectory(std::string_view path) {
  if (ErrorCode error = Check(FsOperation::kRemoveDirectory, path); error != ERR_NONE) return error;
  return target_.RemoveDirectory(path);
}

ErrorCode FaultyFileSystem::ResolveDirectory(std::string_view path, std::string* canonical) {
  if (ErrorCode error = Check(FsOperation::kResolveDirectory, path); error != ERR_NONE)
    return error;
  return target_.ResolveDirectory(path, canonical);
}

ErrorCode FaultyFileSystem::GetVolumeLabel(std::string_view drive, std::string* label) {
  if (ErrorCode error = Check(FsOperation::kGetVolumeLabel, drive); error != ERR_NONE) {
    label->clear();
    return error;
  }
  return target_.GetVolumeLabel(drive, label);
}

// On any failure *file is left null, whether the error was set by a test or came from target_.
ErrorCode FaultyFileSystem::OpenTextFile(std::string_view path, TextMode mode,
                                         std::unique_ptr<TextFile>* file) {
  if (ErrorCode error = Check(FsOperation::kOpenTextFile, path); error != ERR_NONE) {
    file->reset();
    return error;
  }
  std::unique_ptr<TextFile> opened;
  ErrorCode error = target_.OpenTextFile(path, mode, &opened);
  if (error != ERR_NONE) {
    file->reset();
    return error;
  }
  // The callback outlives this call, so it holds its own copy of the path. It also holds this
  // object, which must outlive the opened file. Faults are looked up at each write, so one set
  // after opening still applies.
  std::string where(path);
  *file = std::make_unique<FaultyTextFile>(
      std::move(opened), [this, where] { return Check(FsOperation::kTextWrite, where); });
  return ERR_NONE;
}

}  // namespace mivex
