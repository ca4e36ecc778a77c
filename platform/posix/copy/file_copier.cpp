#include "platform/posix/copy/file_copier.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "platform/posix/copy/byte_copy.h"
#include "platform/posix/errno_table.h"
#include "platform/posix/file_status.h"
#include "platform/posix/time_resolution.h"

namespace mivex {

namespace {

bool IsFull(int failure) {
  return failure == ENOSPC || failure == EDQUOT;
}

}  // namespace

bool SourceChanged(const struct stat& opened, const EntryIn& origin) {
  struct stat named;
  return fstatat(origin.directory, origin.name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !SameFileUnchanged(InfoOf(named), InfoOf(opened));
}

ErrorCode FileCopier::Copy() {
  if (ErrorCode error = HoldDirectories(); error != ERR_NONE) return error;
  // A copy made ahead serves when it was made of the source as the walk saw it and as
  // it still is; it is then only named, like any other.
  host_.StartPlannedCopies(from_, destination_.to, sourceDirectory_.get(), targetDirectory_.get());
  if (std::optional<ErrorCode> named = NameCopyMadeAhead()) return *named;
  if (ErrorCode error = OpenSource(); error != ERR_NONE) return error;
  return WriteAndName();
}

ErrorCode FileCopier::HoldDirectories() {
  // Names are looked up in the directories kept open, not walked from the root each time.
  // The copy holds them: input let through between its pieces may see other lookups
  // meanwhile (a log opened), which may close the directories kept open.
  HostPathResolver& resolver = host_.Resolver();
  sourceDirectory_ = resolver.DirectoryDescriptor(from_.parentHost);
  if (!sourceDirectory_) return host_.ErrorAt(errno, from_.parentHost);
  const ResolvedPath& to = destination_.to;
  targetDirectory_ = resolver.DirectoryDescriptor(to.parentHost);
  if (!targetDirectory_) return host_.ErrorAt(errno, to.parentHost);
  destination_.directory = targetDirectory_.get();
  host_.ClearDeadCopies(to.parentHost, destination_.directory);
  ino_t targetInode = 0;
  if (!resolver.KeptIdentity(to.parentHost, &targetDevice_, &targetInode)) {
    struct stat directoryStatus;
    if (fstat(destination_.directory, &directoryStatus) != 0) return ErrorFromErrno(errno);
    targetDevice_ = directoryStatus.st_dev;
  }
  return ERR_NONE;
}

std::optional<ErrorCode> FileCopier::NameCopyMadeAhead() {
  CopyMadeAhead made;
  if (!host_.TakeMadeAhead(from_, destination_.to, options_, &made)) return std::nullopt;
  if (SourceChanged(made.opened, {sourceDirectory_.get(), from_.name.c_str()})) {
    return ERR_SOURCE_CHANGED;
  }
  int failure = 0;
  if (host_.FlushedEach(options_.durability, destination_.directory, targetDevice_) &&
      !made.flushed && fdatasync(made.descriptor.get()) != 0) {
    failure = errno;
  }
  PendingFile pending(destination_.directory, std::move(made.descriptor), {}, made.made.st_dev,
                      made.made.st_ino);
  if (failure == 0) failure = pending.Commit(destination_.name.c_str(), options_.target);
  // The copies held ahead may have taken the room: without them it is copied again.
  if (IsFull(failure) && host_.DropCopiesAhead()) return std::nullopt;
  return Named(failure, pending, made.opened, made.notKept);
}

ErrorCode FileCopier::OpenSource() {
  // Opening never waits: a source swapped for a pipe is an error, not a hang.
  input_.Reset(openat(sourceDirectory_.get(), from_.name.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!input_) {
    return errno == ELOOP ? ERR_PATH_FILE_ACCESS : host_.ErrorAt(errno, from_.parentHost);
  }
  if (fstat(input_.get(), &status_) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(status_.st_mode)) return ERR_PATH_FILE_ACCESS;
  // O_NONBLOCK stays: it has no effect on a regular file's reads (open(2)).
  if (options_.expected != nullptr && !SameFileUnchanged(InfoOf(status_), *options_.expected)) {
    return ERR_SOURCE_CHANGED;
  }
  // A write in the step of its file system's clock in which the source last changed
  // would leave its times as they are: the copy begins only once that step is over.
  if (!WaitUntilSettled(input_.get(), &status_,
                        host_.TimeResolution(status_.st_dev, from_.parentHost))) {
    return ERR_SOURCE_CHANGED;
  }
  return ERR_NONE;
}

ErrorCode FileCopier::WriteAndName() {
  for (bool retried = false;; retried = true) {
    PendingFile pending;
    if (ErrorCode error =
            host_.MakePending(destination_, status_.st_mode & 0777, options_, &pending);
        error != ERR_NONE) {
      return error;
    }
    ErrorCode verdict = ERR_NONE;
    unsigned notKept = 0;
    const int failure = WriteOnce(&pending, &verdict, &notKept);
    if (verdict != ERR_NONE) return verdict;  // the pending copy goes with it
    // A full disk may have room once the copies held ahead are gone: one more try.
    if (retried || !IsFull(failure) || !host_.DropCopiesAhead() ||
        lseek(input_.get(), 0, SEEK_SET) != 0) {
      return Named(failure, pending, status_, notKept);
    }
  }
}

int FileCopier::WriteOnce(PendingFile* pending, ErrorCode* verdict, unsigned* notKept) {
  CopyFinish how;
  how.flush = host_.FlushedEach(options_.durability, destination_.directory, targetDevice_);
  how.verify = options_.verify;
  how.cannotHold = options_.cannotHold;
  how.beforeReadBack = host_.BeforeReadBack();
  how.fresh = host_.NewFileDefaultsIn(destination_);
  const int64_t length = status_.st_size;
  std::function<bool(int64_t)> piece;
  if (options_.progress) {
    piece = [this, length](int64_t copied) { return options_.progress(copied, length); };
  }
  const bool keepHoles = !(options_.cannotHold & KEEPS_HOLES) && MayHaveHoles(status_);
  bool* mayClone = host_.MayClone(from_.parentHost, destination_.to.parentHost);
  int failure =
      CopyFileContents(input_.get(), pending->descriptor(), length, mayClone, keepHoles, piece);
  if (failure == ECANCELED) {
    *verdict = ERR_COPY_CANCELLED;
    return failure;
  }
  if (failure == 0 && SourceChanged(status_, {sourceDirectory_.get(), from_.name.c_str()})) {
    *verdict = ERR_SOURCE_CHANGED;
    return ESTALE;
  }
  if (failure != 0) return failure;
  bool same = true;
  failure = FinishCopy(input_.get(), pending->descriptor(), status_, how, &same, notKept);
  if (failure == 0 && !same) {
    *verdict = ERR_COPY_MISMATCH;
    return EBADMSG;
  }
  if (failure == 0) failure = pending->Commit(destination_.name.c_str(), options_.target);
  return failure;
}

ErrorCode FileCopier::Named(int failure, const PendingFile& pending, const struct stat& status,
                            unsigned notKept) {
  if (failure != 0) {
    if (options_.target == CopyTarget::kNewName && failure == EEXIST) {
      return ERR_FILE_ALREADY_EXISTS;
    }
    return host_.ErrorAt(failure, destination_.to.parentHost);
  }
  const FileIdentity copy{static_cast<uint64_t>(pending.device()),
                          static_cast<uint64_t>(pending.inode())};
  host_.NoteFileCopied(destination_, copy, status, options_, notKept);
  return ERR_NONE;
}

}  // namespace mivex
