#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "platform/posix/copy/byte_copy.h"
#include "platform/posix/copy/copy_ahead.h"
#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/copy_records.h"
#include "platform/posix/copy/file_copier.h"
#include "platform/posix/copy/link_copy.h"
#include "platform/posix/copy/pending_file.h"
#include "platform/posix/copy/replacing_text_file.h"
#include "platform/posix/copy/unnamed_file_maker.h"
#include "platform/posix/errno_table.h"
#include "platform/posix/file_status.h"
#include "platform/posix/paths/host_path_resolver.h"
#include "platform/posix/paths/host_paths.h"
#include "platform/posix/time_resolution.h"
#include "platform/posix/volume_label.h"
#include "platform/posix/write_whole.h"
#include "platform/wildcards.h"

namespace mivex {

namespace {

// Enough unnamed files made ahead to keep a copy of small files from waiting.
constexpr size_t kMadeAhead = 32;

unsigned AttributesOf(const struct stat& status) {
  unsigned attributes = ATTR_NORMAL;
  if (S_ISDIR(status.st_mode)) {
    attributes = ATTR_DIRECTORY;
  } else if (S_ISREG(status.st_mode)) {
    if ((status.st_mode & 0222) == 0) attributes |= ATTR_READONLY;
  } else {
    // Links and special files: never a directory, so nothing is written through them.
    attributes = ATTR_SYSTEM;
  }
  return attributes;
}

class PosixTextFile : public TextFile {
 public:
  explicit PosixTextFile(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}

  ErrorCode Write(std::string_view bytes) override {
    if (!descriptor_) return ERR_BAD_FILE_MODE;
    return WriteWhole(descriptor_.get(), bytes);
  }

  ErrorCode Read(size_t count, std::string* out) override {
    out->clear();
    if (!descriptor_) return ERR_BAD_FILE_MODE;
    out->resize(count);
    size_t done = 0;
    while (done < count) {
      ssize_t got = read(descriptor_.get(), out->data() + done, count - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        out->resize(done);
        return ErrorFromErrno(errno);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    out->resize(done);
    return ERR_NONE;
  }

  ErrorCode Close() override { return ErrorFromErrno(descriptor_.Close()); }

 private:
  UniqueFd descriptor_;
};

class PosixFileSystem : public FileSystem, private CopierHost {
 public:
  PosixFileSystem(DriveTable table, std::function<int64_t()> clock,
                  std::function<int64_t()> wallClock, DiskProbes probes,
                  ReadBackObserver beforeReadBack)
      : resolver_(std::move(table), std::move(clock)),
        wallClock_(std::move(wallClock)),
        beforeReadBack_(std::move(beforeReadBack)),
        timeResolutions_(
            [this](const std::string& directory) {
              return resolver_.DirectoryDescriptor(directory);
            },
            probes) {
    if (!wallClock_) {
      wallClock_ = [] {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
      };
    }
  }

  std::vector<DriveInfo> Drives() override {
    std::vector<DriveInfo> drives;
    for (const DriveMapping& mapping : resolver_.table().drives()) {
      DriveInfo info;
      info.letter = mapping.letter;
      if (GetVolumeLabel(std::string(1, mapping.letter) + ":", &info.label) != ERR_NONE) {
        info.label.clear();
      }
      drives.push_back(std::move(info));
    }
    return drives;
  }

  ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                        std::vector<std::string>* files,
                        std::vector<std::string>* directories) override {
    if (files != nullptr) files->clear();
    if (directories != nullptr) directories->clear();
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(directory, Lookup::kDirectory, &resolved);
    if (error != ERR_NONE) return error;
    // A pattern cannot reach into another directory.
    if (pattern.find_first_of("\\/") != std::string_view::npos) files = nullptr;
    if (files == nullptr && directories == nullptr) return ERR_NONE;
    const SharedFd kept = resolver_.DirectoryDescriptor(resolved.host);
    if (!kept) return ErrorAt(errno, resolved.parentHost);
    UniqueFd listing(openat(kept.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return ErrorAt(errno, resolved.parentHost);
    DIR* stream = fdopendir(listing.get());
    if (stream == nullptr) return ErrorFromErrno(errno);
    const int descriptor = listing.Release();  // the stream's from now on
    int readError = 0;
    for (;;) {
      errno = 0;
      struct dirent* entry = readdir(stream);
      if (entry == nullptr) {
        readError = errno;
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (IsIncompleteCopyName(name) || name.find('\\') != std::string_view::npos) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat entryStatus;
        if (fstatat(descriptor, entry->d_name, &entryStatus, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(entryStatus.st_mode) ? DT_DIR : DT_REG;
      }
      // Links, pipes and devices are listed with the files: a walk copies a link as a
      // link and tells the others as ignored, never passing one over in silence.
      if (type == DT_DIR) {
        if (directories != nullptr) directories->emplace_back(name);
      } else if (files != nullptr && MatchesPattern(name, pattern)) {
        files->emplace_back(name);
      }
    }
    closedir(stream);
    for (std::vector<std::string>* names : {files, directories}) {
      if (names == nullptr) continue;
      if (readError != 0) {
        names->clear();
      } else {
        text::SortNoCase(names);
      }
    }
    if (readError != 0) return ErrorFromErrno(readError);
    if (files != nullptr) resolver_.NoteListedNames(resolved.host, *files);
    return ERR_NONE;
  }

  ErrorCode GetAttributes(std::string_view path, unsigned* attributes) override {
    const ResolvedPath* resolved = nullptr;
    ErrorCode error = resolver_.ResolveDetails(path, &resolved);
    if (error != ERR_NONE) return error;
    *attributes = AttributesOf(resolved->status);
    return ERR_NONE;
  }

  ErrorCode GetFileInfo(std::string_view path, FileInfo* info) override {
    const ResolvedPath* found = nullptr;
    ErrorCode error = resolver_.ResolveDetails(path, &found);
    if (error != ERR_NONE) return error;
    const ResolvedPath& resolved = *found;
    *info = InfoOf(resolved.status);
    // The walk looks at each file before it copies it: the copies ahead may go further.
    ahead_.Reached(resolved.parentHost, resolved.name);
    info->nameAsAsked = resolved.isRoot || resolved.name == resolved.asked;
    if (!info->nameAsAsked) info->foundName = resolved.name;
    info->attributes = AttributesOf(resolved.status);
    if (!copies_.empty() &&
        (S_ISREG(resolved.status.st_mode) || S_ISLNK(resolved.status.st_mode))) {
      info->copiedFrom = copies_.SourceOf(info->identity);
    }
    info->timeResolution =
        timeResolutions_.Of(resolved.status.st_dev,
                            S_ISDIR(resolved.status.st_mode) ? resolved.host : resolved.parentHost);
    return ERR_NONE;
  }

  ErrorCode CopyFile(std::string_view source, std::string_view destination,
                     const CopyOptions& options) override {
    // Once something is put in the directory made last, its files are no longer all new.
    const MadeDirectoryWritten written{madeDirectory_};
    // A lookup made a moment ago will do: the source is checked again once open, and the
    // destination is replaced whatever regular file it has become.
    ResolvedPath from;
    ErrorCode error = resolver_.Resolve(source, Lookup::kExisting, &from, Freshness::kMayBeAhead);
    if (error != ERR_NONE) return error;
    if (S_ISLNK(from.status.st_mode)) return CopyLink(from, destination, options);
    // Special files are never copied: only regular files have contents to copy.
    if (!S_ISREG(from.status.st_mode)) return ERR_PATH_FILE_ACCESS;
    ResolvedPath to;
    bool targetExists = false;
    error = ResolveTarget(destination, options, &to, &targetExists);
    if (error != ERR_NONE) return error;
    const std::string& targetName = TargetName(to, options);
    // Another name of a file this command copied already becomes another name of its copy.
    if (options.hardLinks && hardLinks_.active()) {
      if (const HardLinkRecords::Copy* first = hardLinks_.Find(IdentityOf(from.status))) {
        const HardLinkRecords::Copy record = *first;
        ErrorCode linked =
            LinkToFirstCopy(record, from, {to, targetName, -1, targetExists}, options);
        if (linked != ERR_GENERAL) return linked;
        // Where the destination cannot link, the name is a copy of its own.
      }
    }

    return FileCopier(*this, from, {to, targetName, -1, targetExists}, options).Copy();
  }

  void PlanCopies(CopyPlan plan) override {
    DropPlannedCopies();
    // Started by the first copy the walk makes from the directory: one where nothing is
    // to be copied costs nothing.
    if (unnamedWorks_ && !plan.names.empty()) plan_ = std::move(plan);
  }

  void BeginHardLinks() override { hardLinks_.Begin(); }

  bool HoldsLinks(std::string_view directory) override {
    // FAT and exFAT: the kernel refuses every symbolic link on them.
    constexpr long kFat = 0x4d44, kExfat = 0x2011BAB0;
    ResolvedPath resolved;
    if (resolver_.Resolve(directory, Lookup::kDirectory, &resolved) != ERR_NONE) return true;
    const SharedFd descriptor = resolver_.DirectoryDescriptor(resolved.host);
    struct statfs disk;
    if (!descriptor || fstatfs(descriptor.get(), &disk) != 0) return true;
    const long type = static_cast<long>(disk.f_type);
    return type != kFat && type != kExfat;
  }
  void EndHardLinks() override { hardLinks_.End(); }

  void NoteSameCopy(std::string_view sourcePath, std::string_view destinationPath) override {
    if (!hardLinks_.active()) return;
    ResolvedPath from, to;
    if (resolver_.Resolve(sourcePath, Lookup::kExisting, &from, Freshness::kMayBeAhead) !=
            ERR_NONE ||
        !S_ISREG(from.status.st_mode) || from.status.st_nlink <= 1 ||
        hardLinks_.Find(IdentityOf(from.status)) != nullptr) {
      return;
    }
    if (resolver_.Resolve(destinationPath, Lookup::kExisting, &to, Freshness::kMayBeAhead) !=
            ERR_NONE ||
        !S_ISREG(to.status.st_mode) || to.status.st_size != from.status.st_size) {
      return;
    }
    hardLinks_.Note(IdentityOf(from.status), {to.parentHost, to.name, IdentityOf(to.status),
                                              from.status.st_size, InfoOf(from.status).modified});
  }

  void DropPlannedCopies() override {
    ahead_.Drop();
    plan_.reset();
  }

  void ReleaseDirectories() override {
    // A copy under way (a Cancel lets them go from its progress call) holds its own.
    DropPlannedCopies();
    maker_.Release();
    resolver_.ForgetDirectories();
  }

  ErrorCode DeleteIncompleteCopy(std::string_view destination) override {
    ResolvedPath to;
    ErrorCode error = resolver_.Resolve(destination, Lookup::kParent, &to);
    if (error == ERR_PATH_NOT_FOUND) return ERR_NONE;  // no directory, no copy left in it
    if (error != ERR_NONE) return error;
    if (to.isRoot) return ERR_NONE;
    ResolvedPath temporary;
    error = resolver_.Resolve(ModelJoin(ParentModel(to), IncompleteCopyName(to.asked)),
                              Lookup::kExisting, &temporary);
    if (error == ERR_FILE_NOT_FOUND && to.asked != to.name) {
      error = resolver_.Resolve(ModelJoin(ParentModel(to), IncompleteCopyName(to.name)),
                                Lookup::kExisting, &temporary);
    }
    if (error == ERR_FILE_NOT_FOUND || error == ERR_PATH_NOT_FOUND) return ERR_NONE;
    if (error != ERR_NONE) return error;
    const SharedFd directory = resolver_.DirectoryDescriptor(temporary.parentHost);
    if (!directory) return ErrorAt(errno, temporary.parentHost);
    if (unlinkat(directory.get(), temporary.name.c_str(), 0) != 0 && errno != ENOENT) {
      return ErrorFromErrno(errno);
    }
    resolver_.NoteRemoved(temporary.parentHost, temporary.name);
    return ERR_NONE;
  }

  ErrorCode DeleteFile(std::string_view path) override {
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(path, Lookup::kExisting, &resolved);
    if (error != ERR_NONE) return error;
    if (resolved.isRoot || S_ISDIR(resolved.status.st_mode)) return ERR_PATH_FILE_ACCESS;
    return DeleteResolved(resolved);
  }

  ErrorCode DeleteUnchangedFile(std::string_view path, const FileInfo& expected) override {
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(path, Lookup::kExisting, &resolved);
    if (error != ERR_NONE) return error;
    if ((!S_ISREG(resolved.status.st_mode) && !S_ISLNK(resolved.status.st_mode)) ||
        !SameFileUnchanged(InfoOf(resolved.status), expected)) {
      return ERR_SOURCE_CHANGED;
    }
    if (resolved.status.st_nlink <= 1) hardLinks_.Forget(IdentityOf(resolved.status));
    return DeleteResolved(resolved);
  }

  ErrorCode RenameFile(std::string_view fromPath, std::string_view toPath) override {
    ResolvedPath from;
    ErrorCode error = resolver_.Resolve(fromPath, Lookup::kExisting, &from);
    if (error != ERR_NONE) return error;
    if (from.isRoot) return ERR_PATH_FILE_ACCESS;
    ResolvedPath to;
    error = resolver_.Resolve(toPath, Lookup::kParent, &to);
    if (error != ERR_NONE) return error;
    if (to.isRoot) return ERR_PATH_FILE_ACCESS;
    std::string target = to.host;
    std::string targetName = to.name;
    bool sameEntry = to.exists && to.host == from.host;
    if (sameEntry) {
      // Only the letter case changes: the new name is taken as given.
      targetName = to.asked;
      target = HostJoin(to.parentHost, targetName);
      if (target == from.host) return ERR_NONE;
    } else if (to.exists) {
      return ERR_FILE_ALREADY_EXISTS;  // a rename never replaces another file
    }
    const SharedFd fromHandle = resolver_.DirectoryDescriptor(from.parentHost);
    const SharedFd toHandle = resolver_.DirectoryDescriptor(to.parentHost);
    if (!fromHandle || !toHandle) return ErrorAt(errno, to.parentHost);
    const int fromDirectory = fromHandle.get(), toDirectory = toHandle.get();
    if (renameat2(fromDirectory, from.name.c_str(), toDirectory, targetName.c_str(),
                  RENAME_NOREPLACE) != 0) {
      int failure = errno;
      if (failure == EINVAL || failure == ENOSYS || (failure == EEXIST && sameEntry)) {
        // The file system cannot refuse to replace (or folds case itself); checked above.
        if (renameat(fromDirectory, from.name.c_str(), toDirectory, targetName.c_str()) != 0) {
          return ErrorAt(errno, to.parentHost);
        }
      } else {
        return ErrorAt(failure, to.parentHost);
      }
    }
    resolver_.NoteRemoved(from.parentHost, from.name);
    resolver_.NoteCreated(to.parentHost, targetName);
    if (S_ISDIR(from.status.st_mode)) resolver_.ForgetDirectories();
    return ERR_NONE;
  }

  ErrorCode MoveByRename(std::string_view source, std::string_view destination,
                         const CopyOptions& options) override {
    const MadeDirectoryWritten written{madeDirectory_};
    ResolvedPath from, to;
    bool targetExists = false;
    ErrorCode error = ResolveEnds(source, destination, options, &from, &to, &targetExists);
    if (error != ERR_NONE) return error;
    const bool newName = options.target == CopyTarget::kNewName;
    const std::string& targetName = TargetName(to, options);
    if (from.parentHost == noRenameSource_ && to.parentHost == noRenameTarget_) {
      return ERR_NOT_RENAMED;
    }

    // Both names are reached through the directories kept open, never by host path.
    const SharedFd sourceHandle = resolver_.DirectoryDescriptor(from.parentHost);
    const SharedFd targetHandle = resolver_.DirectoryDescriptor(to.parentHost);
    const int sourceDirectory = sourceHandle.get(), targetDirectory = targetHandle.get();
    dev_t device = 0;
    ino_t inode = 0;
    if (sourceDirectory < 0 || targetDirectory < 0 ||
        !resolver_.KeptIdentity(to.parentHost, &device, &inode) || device != from.status.st_dev) {
      return ERR_NOT_RENAMED;
    }
    // The source as the walk saw it, and as it is now: a file put in its place since is
    // not moved in its stead.
    struct stat now;
    if (fstatat(sourceDirectory, from.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return ErrorAt(errno, from.parentHost);
    }
    if (!S_ISREG(now.st_mode)) return ERR_PATH_FILE_ACCESS;
    if (options.expected != nullptr && !SameFileUnchanged(InfoOf(now), *options.expected)) {
      return ERR_SOURCE_CHANGED;
    }
    // A file changed a moment ago may still be being written: it is copied, which tells
    // whether it changes meanwhile, so that it stays where a copy and a delete leave it.
    if (RecentlyChanged(now, timeResolutions_.Of(now.st_dev, from.parentHost))) {
      return ERR_NOT_RENAMED;
    }
    if (targetExists) {
      struct stat there;
      if (fstatat(targetDirectory, targetName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return ErrorAt(errno, to.parentHost);
        targetExists = false;
      } else if (!S_ISREG(there.st_mode)) {
        return ERR_NOT_A_FILE;
      } else if (there.st_ino == now.st_ino && there.st_dev == now.st_dev) {
        // Two names of one file: a rename between them changes nothing (rename(2)).
        return ERR_NOT_RENAMED;
      }
    }
    // Over an older copy the rename replaces it at once; a new name is only taken free.
    if (renameat2(sourceDirectory, from.name.c_str(), targetDirectory, targetName.c_str(),
                  targetExists ? 0 : RENAME_NOREPLACE) != 0) {
      int failure = errno;
      if (failure == EXDEV) {
        noRenameSource_ = from.parentHost;
        noRenameTarget_ = to.parentHost;
      }
      if (failure == EEXIST && newName) return ERR_FILE_ALREADY_EXISTS;
      struct stat there;
      if (failure == EEXIST &&
          fstatat(targetDirectory, targetName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISREG(there.st_mode)) {
        // Put at the name since it was looked up: never replaced, as when it was seen.
        return S_ISDIR(there.st_mode) ? ERR_PATH_FILE_ACCESS : ERR_NOT_A_FILE;
      }
      // Nothing changed: the copy and the delete give whatever answer the disk has.
      return ERR_NOT_RENAMED;
    }
    resolver_.NoteRemoved(from.parentHost, from.name);
    if (!targetExists) resolver_.NoteCreated(to.parentHost, targetName);
    resolver_.ForgetPrefetched(to.parentHost, targetName);
    struct stat moved;
    if (fstatat(targetDirectory, targetName.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        moved.st_ino != now.st_ino || moved.st_dev != now.st_dev) {
      // Another file took the source's name between the look and the rename: it goes
      // back where it was found, and this file is not moved.
      if (renameat2(targetDirectory, targetName.c_str(), sourceDirectory, from.name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        resolver_.NoteCreated(from.parentHost, from.name);
      }
      return ERR_SOURCE_CHANGED;
    }
    copies_.Note(IdentityOf(now), IdentityOf(now));
    NoteUnflushed(from.parentHost, false);
    NoteUnflushed(to.parentHost, false);
    return ERR_NONE;
  }

  ErrorCode FlushNames() override {
    int failure = 0;
    std::vector<dev_t> synced;
    for (auto& [directory, unflushed] : unflushed_) {
      const int handle = unflushed.handle.get();
      struct stat status;
      if (handle < 0 || fstat(handle, &status) != 0) {
        failure = EBADF;
      } else if (!unflushed.copies || !SyncsWhole(handle, status.st_dev)) {
        // Renames, or copies flushed each as they were made: the directory is enough.
        if (fsync(handle) != 0) failure = errno;
      } else if (std::find(synced.begin(), synced.end(), status.st_dev) == synced.end()) {
        // One flush of the file system puts the data and names of all its copies on disk.
        synced.push_back(status.st_dev);
        if (syncfs(handle) != 0) failure = errno;
      }
    }
    unflushed_.clear();
    return failure == 0 ? ERR_NONE : ErrorFromErrno(failure);
  }

  ErrorCode CreateDirectory(std::string_view path) override { return MakeDirectory(path, false); }
  ErrorCode CreateDirectoryAsNamed(std::string_view path) override {
    return MakeDirectory(path, true);
  }

  // asNamed: one found only under another case does not count; the new directory stands
  // beside it where the disk tells the two apart (else mkdir says it exists).
  ErrorCode MakeDirectory(std::string_view path, bool asNamed) {
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(path, Lookup::kParent, &resolved);
    if (error != ERR_NONE) return error;
    if (resolved.isRoot || (resolved.exists && (!asNamed || resolved.name == resolved.asked))) {
      return ERR_FILE_ALREADY_EXISTS;
    }
    const std::string& name = resolved.exists ? resolved.asked : resolved.name;
    const SharedFd directory = resolver_.DirectoryDescriptor(resolved.parentHost);
    if (!directory || mkdirat(directory.get(), name.c_str(), 0777) != 0) {
      return ErrorAt(errno, resolved.parentHost);
    }
    resolver_.NoteCreated(resolved.parentHost, name);
    // Made empty a moment ago: no killed run left a copy in it for the first copy to clear,
    // and the files that the walk copies next into it are not there yet.
    std::string made = resolved.parentHost;
    AppendHostName(&made, name);
    scannedDirectories_.insert(made);
    // Found in the directory that holds it, where no link is followed.
    if (struct stat status;
        fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      resolver_.NoteMadeEmpty(made, status);
    }
    madeDirectory_ = std::move(made);
    return ERR_NONE;
  }

  ErrorCode RemoveDirectory(std::string_view path) override {
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(path, Lookup::kExisting, &resolved);
    if (error != ERR_NONE) return error;
    if (resolved.isRoot) return ERR_PATH_FILE_ACCESS;
    if (!S_ISDIR(resolved.status.st_mode)) return ERR_PATH_NOT_FOUND;
    const SharedFd directory = resolver_.DirectoryDescriptor(resolved.parentHost);
    if (!directory || unlinkat(directory.get(), resolved.name.c_str(), AT_REMOVEDIR) != 0) {
      int failure = errno;
      if (failure == ENOTEMPTY || failure == EEXIST) return ERR_PATH_FILE_ACCESS;
      return ErrorAt(failure, resolved.parentHost);
    }
    resolver_.NoteRemoved(resolved.parentHost, resolved.name);
    resolver_.ForgetOpenDirectories();
    defaultsHost_.clear();
    return ERR_NONE;
  }

  ErrorCode CopyDirectoryPermissions(std::string_view fromPath, std::string_view toPath,
                                     const DirectoryMetadata& metadata) override {
    ResolvedPath from, to;
    ErrorCode error = resolver_.Resolve(fromPath, Lookup::kExisting, &from);
    if (error == ERR_NONE) error = resolver_.Resolve(toPath, Lookup::kExisting, &to);
    if (error != ERR_NONE) return error;
    if (!S_ISDIR(from.status.st_mode) || !S_ISDIR(to.status.st_mode)) return ERR_PATH_NOT_FOUND;
    // A drive's root is the disk's own (a mount point): a walk gives it nothing.
    if (to.isRoot) return ERR_NONE;
    // Each opened in its parent, itself opened link-free, without following a link that
    // took its place meanwhile: a parent swapped for a link cannot lead elsewhere.
    const UniqueFd input = OpenDirectoryIn(from);
    if (!input) return ErrorAt(errno, from.parentHost);
    const UniqueFd output = OpenDirectoryIn(to);
    if (!output) return ErrorAt(errno, to.parentHost);
    struct stat source;
    if (fstat(input.get(), &source) != 0) return ErrorFromErrno(errno);
    source.st_mtim = {static_cast<time_t>(metadata.modified.seconds),
                      metadata.modified.nanoseconds};
    unsigned notKept = 0;
    int failure =
        CarryMetadata(input.get(), output.get(), source, nullptr, metadata.cannotHold, &notKept);
    defaultsHost_.clear();  // what it hands down may have changed
    NoteNotKept(to.parentHost, notKept);
    return ErrorFromErrno(failure);
  }

  std::vector<MetadataNotKept> TakeMetadataNotKept() override {
    return std::exchange(notKeptNews_, {});
  }

  ErrorCode ResolveDirectory(std::string_view path, std::string* canonical) override {
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(path, Lookup::kDirectory, &resolved);
    if (error != ERR_NONE) return error;
    *canonical = resolved.model;
    if (!resolved.model.empty() && resolved.model[0] == '/') {
      // A host directory that a drive covers is given in the drive's terms.
      if (auto model = resolver_.table().ToModelPath(resolved.host)) {
        *canonical = *model;
        if (canonical->back() == '\\' && canonical->size() > 3) canonical->pop_back();
      }
    }
    return ERR_NONE;
  }

  std::string HostPathOf(std::string_view directory) override {
    ResolvedPath resolved;
    if (resolver_.Resolve(directory, Lookup::kDirectory, &resolved) != ERR_NONE) return {};
    return resolved.host;
  }

  ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) override {
    label->clear();
    const DriveMapping* mapping = nullptr;
    ErrorCode error = resolver_.DriveDirectory(drive, &mapping);
    if (error != ERR_NONE) return error;
    *label = ToEightDotThree(mapping->label ? *mapping->label
                                            : ReadFileSystemLabel(mapping->hostDirectory));
    return ERR_NONE;
  }

  ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                         std::unique_ptr<TextFile>* file) override {
    file->reset();
    ResolvedPath resolved;
    ErrorCode error = resolver_.Resolve(
        path, mode == TextMode::kRead ? Lookup::kExisting : Lookup::kParent, &resolved);
    if (error != ERR_NONE) return error;
    if (resolved.isRoot || (resolved.exists && S_ISDIR(resolved.status.st_mode))) {
      return ERR_PATH_FILE_ACCESS;
    }
    // The log and the scripts file are never reached through a link that another user
    // could have put there, nor kept where another user may swap them (run as root).
    SharedFd handle;
    if (resolver_.BelowDrive(resolved.parentHost)) {
      handle = resolver_.DirectoryDescriptor(resolved.parentHost);
      if (!handle) return ErrorAt(errno, resolved.parentHost);
      struct stat status;
      if (fstat(handle.get(), &status) != 0) return ErrorFromErrno(errno);
      if (!NoOtherUserMayChange(status)) return ERR_UNSAFE_PLACE;
    } else {
      bool unsafe = false;
      handle = SharedFd(OpenOwnFileDirectory(resolved.parentHost, &unsafe));
      if (unsafe) return ERR_UNSAFE_PLACE;
      if (!handle) return ErrorAt(errno, resolved.parentHost);
    }
    const int directory = handle.get();
    if (resolved.exists && S_ISLNK(resolved.status.st_mode)) return ERR_LINK_REFUSED;
    if (mode == TextMode::kReplace) {
      if (resolved.exists && !S_ISREG(resolved.status.st_mode)) return ERR_PATH_FILE_ACCESS;
      error = OpenReplacingTextFile(directory, resolved.name, file);
      if (error == ERR_NONE && !resolved.exists) {
        resolver_.NoteCreated(resolved.parentHost, resolved.name);
      }
      // The file under this name is about to be another: what was read of it is stale.
      if (error == ERR_NONE) resolver_.ForgetPrefetched(resolved.parentHost, resolved.name);
      return error;
    }
    // Non-blocking only while opening, so that a pipe under the name cannot hang us.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    switch (mode) {
      case TextMode::kRead:
        flags |= O_RDONLY;
        break;
      case TextMode::kCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case TextMode::kAppend:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
      case TextMode::kReplace:
        break;  // opened above
    }
    UniqueFd descriptor(openat(directory, resolved.name.c_str(), flags, 0666));
    if (!descriptor) {
      // A link put there since the lookup.
      return errno == ELOOP ? ERR_LINK_REFUSED : ErrorAt(errno, resolved.parentHost);
    }
    struct stat status;
    if (fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return ERR_PATH_FILE_ACCESS;
    }
    fcntl(descriptor.get(), F_SETFL, fcntl(descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    if (!resolved.exists) resolver_.NoteCreated(resolved.parentHost, resolved.name);
    resolver_.ForgetPrefetched(resolved.parentHost, resolved.name);
    *file = std::make_unique<PosixTextFile>(std::move(descriptor));
    return ERR_NONE;
  }

  LocalDateTime ToLocal(FileTime time) override {
    time_t seconds = static_cast<time_t>(time.seconds);
    struct tm local {};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  }

 private:
  // ENOENT after a lookup: 53 when the directory is there, 76 when it has gone too.
  ErrorCode ErrorAt(int error, const std::string& parentHost) override {
    if (error != ENOENT) return ErrorFromErrno(error);
    struct stat status;
    return resolver_.DirectoryStatus(parentHost, &status) == 0 && S_ISDIR(status.st_mode)
               ? ERR_FILE_NOT_FOUND
               : ERR_PATH_NOT_FOUND;
  }

  ErrorCode DeleteResolved(const ResolvedPath& resolved) {
    const SharedFd directory = resolver_.DirectoryDescriptor(resolved.parentHost);
    if (!directory) return ErrorAt(errno, resolved.parentHost);
    if (unlinkat(directory.get(), resolved.name.c_str(), 0) != 0) {
      return ErrorAt(errno, resolved.parentHost);
    }
    resolver_.NoteRemoved(resolved.parentHost, resolved.name);
    return ERR_NONE;
  }

  // The source and the destination of a copy or a move, as looked up a moment ago, and
  // whether the destination's name holds a file that the copy is to replace.
  ErrorCode ResolveEnds(std::string_view source, std::string_view destination,
                        const CopyOptions& options, ResolvedPath* from, ResolvedPath* to,
                        bool* targetExists) {
    ErrorCode error = resolver_.Resolve(source, Lookup::kExisting, from, Freshness::kMayBeAhead);
    if (error != ERR_NONE) return error;
    // Links and special files are never copied: only regular files have contents to copy.
    if (!S_ISREG(from->status.st_mode)) return ERR_PATH_FILE_ACCESS;
    return ResolveTarget(destination, options, to, targetExists);
  }
  // The destination of a copy or a move, and whether its name holds a file to replace.
  ErrorCode ResolveTarget(std::string_view destination, const CopyOptions& options,
                          ResolvedPath* to, bool* targetExists) {
    ErrorCode error = resolver_.Resolve(destination, Lookup::kParent, to, Freshness::kMayBeAhead);
    if (error != ERR_NONE) return error;
    if (to->isRoot || (to->exists && S_ISDIR(to->status.st_mode))) return ERR_PATH_FILE_ACCESS;
    const bool newName = options.target == CopyTarget::kNewName;
    *targetExists = to->exists && (!newName || to->name == to->asked);
    if (*targetExists && newName) return ERR_FILE_ALREADY_EXISTS;
    // Nothing is written over a link, a pipe or a device: only a regular file is replaced.
    if (*targetExists && !S_ISREG(to->status.st_mode)) return ERR_NOT_A_FILE;
    return ERR_NONE;
  }
  // A new name is the name as given, never the one found without regard to case.
  static const std::string& TargetName(const ResolvedPath& to, const CopyOptions& options) {
    return options.target == CopyTarget::kNewName ? to.asked : to.name;
  }

  static std::string ParentModel(const ResolvedPath& resolved) {
    size_t cut = resolved.model.size() - resolved.name.size();
    return resolved.model.substr(0, cut);
  }

  HostPathResolver& Resolver() override { return resolver_; }

  // The copy of the source made ahead for this destination directory, when it is of the
  // source as the walk saw it and holds all that options ask.
  bool TakeMadeAhead(const ResolvedPath& from, const ResolvedPath& to, const CopyOptions& options,
                     CopyMadeAhead* made) override {
    dev_t device = 0;
    ino_t inode = 0;
    if (!resolver_.KeptIdentity(to.parentHost, &device, &inode) ||
        !ahead_.Take(from.parentHost, from.name, device, inode, made)) {
      return false;
    }
    // A destination that holds less than a real disk is copied to by the walk alone.
    if (options.cannotHold == 0 &&
        (options.expected == nullptr ||
         SameFileUnchanged(InfoOf(made->opened), *options.expected)) &&
        (!options.verify || made->verified)) {
      return true;
    }
    *made = CopyMadeAhead();  // the source changed since, or it was not read back
    return false;
  }

  bool DropCopiesAhead() override { return ahead_.Drop(); }

  void StartPlannedCopies(const ResolvedPath& from, const ResolvedPath& to, int sourceDirectory,
                          int targetDirectory) override {
    if (plan_) StartPlan(from, to, sourceDirectory, targetDirectory);
  }

  int64_t TimeResolution(dev_t device, const std::string& directoryHost) override {
    return timeResolutions_.Of(device, directoryHost);
  }

  // Whether reflinks work is known after one try per pair of directories.
  bool* MayClone(const std::string& sourceHost, const std::string& targetHost) override {
    if (targetHost != cloneDirectory_ || sourceHost != cloneSource_) {
      cloneDirectory_ = targetHost;
      cloneSource_ = sourceHost;
      mayClone_ = true;
    }
    return &mayClone_;
  }

  // Starts copying the plan's files after from ahead, from its directory into to's.
  void StartPlan(const ResolvedPath& from, const ResolvedPath& to, int sourceDirectory,
                 int targetDirectory) {
    CopyPlan plan = std::move(*plan_);
    plan_.reset();
    // The first copy since a directory was made, into it: none of the files after it is there.
    const bool destinationNew = to.parentHost == madeDirectory_;
    std::vector<std::string>& names = plan.names;
    auto first = std::find(names.begin(), names.end(), from.name);
    // Nothing after this file to copy ahead, or nowhere to copy it.
    if (first == names.end() || first + 1 == names.end() || sourceDirectory < 0 ||
        to.parentHost == noUnnamedDirectory_) {
      return;
    }
    CopyAheadJob job;
    job.sourceHost = from.parentHost;
    job.source = UniqueFd(fcntl(sourceDirectory, F_DUPFD_CLOEXEC, 0));
    job.destination = UniqueFd(fcntl(targetDirectory, F_DUPFD_CLOEXEC, 0));
    struct stat destinationStatus;
    if (!job.source || !job.destination || fstat(job.destination.get(), &destinationStatus) != 0) {
      return;
    }
    job.freshKnown = FindNewFileDefaults(job.destination.get(), &job.fresh);
    if (job.freshKnown) {
      // The walk's own copies into the directory have the same.
      defaults_ = job.fresh;
      defaultsHost_ = to.parentHost;
    }
    job.destinationDevice = destinationStatus.st_dev;
    job.destinationInode = destinationStatus.st_ino;
    job.timeResolution = std::max(timeResolutions_.Of(from.status.st_dev, from.parentHost),
                                  timeResolutions_.Of(destinationStatus.st_dev, to.parentHost));
    const size_t next = static_cast<size_t>(first - names.begin()) + 1;
    job.names = std::move(names);
    job.flush = FlushedEach(plan.durability, targetDirectory, destinationStatus.st_dev);
    job.verify = plan.verify;
    job.beforeReadBack = &beforeReadBack_;
    job.onlyOverExisting = plan.onlyOverExisting;
    job.destinationNew = destinationNew;
    job.skipEmpty = plan.skipEmpty;
    ahead_.Start(std::move(job), next);
  }

  // The file of ours, open for writing, that a copy to target is written into.
  ErrorCode MakePending(const CopyDestination& target, mode_t mode, const CopyOptions& options,
                        PendingFile* pending) override {
    const std::string& parent = target.to.parentHost;
    // A new file is written without a name and named only when complete: nothing of it
    // is seen before, and a copy killed half-way leaves nothing at all.
    if (!target.exists && unnamedWorks_ && parent != noUnnamedDirectory_) {
      UniqueFd output;
      dev_t device = 0;
      ino_t inode = 0;
      struct stat made {};
      if (options.target != CopyTarget::kNewName &&
          resolver_.KeptIdentity(parent, &device, &inode)) {
        output = maker_.Take(device, inode, mode, &made);
        // The new files that the walk copies next into this directory are made meanwhile,
        // unless they are being copied ahead already.
        if (!ahead_.Covers(device, inode)) {
          maker_.Want(target.directory, device, inode, mode,
                      std::min(resolver_.MissingAhead(parent), kMadeAhead));
        }
      }
      if (!output) output = MakeUnnamed(target.directory, mode);
      if (!output) {
        int failure = errno;
        if (failure != EOPNOTSUPP && failure != EISDIR && failure != EINVAL) {
          return ErrorAt(failure, parent);
        }
        noUnnamedDirectory_ = parent;
      } else {
        *pending = PendingFile(target.directory, std::move(output), {}, made.st_dev, made.st_ino);
      }
    }
    if (!pending->open()) {
      if (int failure = PendingFile::CreateNamed(target.directory, target.name, mode, pending)) {
        return ErrorAt(failure, parent);
      }
    }
    return ERR_NONE;
  }

  void NoteFileCopied(const CopyDestination& target, const FileIdentity& copy,
                      const struct stat& status, const CopyOptions& options,
                      unsigned notKept) override {
    NoteNamed(target, copy, status, options);
    NoteNotKept(target.to.parentHost, notKept);
    if (status.st_nlink > 1 && hardLinks_.active() && options.hardLinks) {
      hardLinks_.Note(IdentityOf(status), {target.to.parentHost, target.name, copy, status.st_size,
                                           InfoOf(status).modified});
    }
  }

  // The bookkeeping of every entry a copy named: durable as options ask, and remembered
  // as a copy of the source found as status.
  void NoteNamed(const CopyDestination& target, const FileIdentity& copy, const struct stat& status,
                 const CopyOptions& options) {
    if (options.durability == CopyDurability::kFlushed) SyncDirectory(target.directory);
    if (options.durability == CopyDurability::kDataFlushed) {
      NoteUnflushed(target.to.parentHost, true);
    }
    if (!target.exists) resolver_.NoteCreated(target.to.parentHost, target.name);
    resolver_.ForgetPrefetched(target.to.parentHost, target.name);
    copies_.Note(copy, IdentityOf(status));
  }

  void ClearDeadCopies(const std::string& directoryHost, int directory) override {
    if (scannedDirectories_.count(directoryHost)) return;
    // What a killed run left here goes now that we write here.
    RemoveDeadCopies(directory, time(nullptr));
    scannedDirectories_.insert(directoryHost);
  }

  // Copies the link from as a link with the same target text, made under a temporary
  // name and renamed into place; it replaces only a link.
  ErrorCode CopyLink(const ResolvedPath& from, std::string_view destination,
                     const CopyOptions& options) {
    ResolvedPath to;
    ErrorCode error = resolver_.Resolve(destination, Lookup::kParent, &to, Freshness::kMayBeAhead);
    if (error != ERR_NONE) return error;
    if (to.isRoot || (to.exists && S_ISDIR(to.status.st_mode))) return ERR_PATH_FILE_ACCESS;
    const bool newName = options.target == CopyTarget::kNewName;
    const std::string& targetName = newName ? to.asked : to.name;
    const bool targetExists = to.exists && (!newName || to.name == to.asked);
    if (targetExists && newName) return ERR_FILE_ALREADY_EXISTS;
    if (targetExists && !S_ISLNK(to.status.st_mode)) return ERR_NOT_A_FILE;

    const SharedFd sourceHandle = resolver_.DirectoryDescriptor(from.parentHost);
    if (!sourceHandle) return ErrorAt(errno, from.parentHost);
    const EntryIn origin{sourceHandle.get(), from.name.c_str()};
    const SharedFd targetHandle = resolver_.DirectoryDescriptor(to.parentHost);
    if (!targetHandle) return ErrorAt(errno, to.parentHost);
    const int targetDirectory = targetHandle.get();
    ClearDeadCopies(to.parentHost, targetDirectory);

    struct stat status;
    if (fstatat(origin.directory, origin.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return ErrorAt(errno, from.parentHost);
    }
    if (!S_ISLNK(status.st_mode) ||
        (options.expected != nullptr && !SameFileUnchanged(InfoOf(status), *options.expected))) {
      return ERR_SOURCE_CHANGED;
    }
    std::string text;
    if (int failure = ReadLinkText(origin.directory, origin.name, &text); failure != 0) {
      return failure == EINVAL ? ERR_SOURCE_CHANGED : ErrorAt(failure, from.parentHost);
    }
    // A link's text cannot be rewritten in place: the same link still there has it.
    if (SourceChanged(status, origin)) return ERR_SOURCE_CHANGED;

    std::string temporary;
    if (int failure = MakePendingLink(targetDirectory, targetName, text, status, &temporary);
        failure != 0) {
      return LinksNotHeld(failure) ? ERR_LINK_NOT_HELD : ErrorAt(failure, to.parentHost);
    }
    struct stat made;
    if (fstatat(targetDirectory, temporary.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
      const int failure = errno;
      unlinkat(targetDirectory, temporary.c_str(), 0);
      return ErrorAt(failure, to.parentHost);
    }
    if (options.verify) {
      std::string readBack;
      if (ReadLinkText(targetDirectory, temporary.c_str(), &readBack) != 0 || readBack != text) {
        unlinkat(targetDirectory, temporary.c_str(), 0);
        return ERR_COPY_MISMATCH;
      }
    }
    // What stands at the name may have changed since it was looked at: only a link goes.
    struct stat there;
    if (targetExists &&
        (fstatat(targetDirectory, targetName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
         !S_ISLNK(there.st_mode))) {
      unlinkat(targetDirectory, temporary.c_str(), 0);
      return ERR_NOT_A_FILE;
    }
    if (int failure =
            CommitPendingName(targetDirectory, temporary, targetName.c_str(), options.target);
        failure != 0) {
      if (newName && failure == EEXIST) return ERR_FILE_ALREADY_EXISTS;
      return ErrorAt(failure, to.parentHost);
    }
    NoteNamed({to, targetName, targetDirectory, targetExists}, IdentityOf(made), status, options);
    return ERR_NONE;
  }

  // Makes target another name of first, the copy this command made of the same source
  // under another name, when both are still as they were. ERR_GENERAL: not linked, for
  // a reason that a copy of its own gets around (the disk cannot link, the first copy
  // is gone or was changed).
  ErrorCode LinkToFirstCopy(const HardLinkRecords::Copy& first, const ResolvedPath& from,
                            const CopyDestination& target, const CopyOptions& options) {
    const SharedFd sourceHandle = resolver_.DirectoryDescriptor(from.parentHost);
    if (!sourceHandle) return ErrorAt(errno, from.parentHost);
    const EntryIn origin{sourceHandle.get(), from.name.c_str()};
    struct stat status;
    if (fstatat(origin.directory, origin.name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || IdentityOf(status) != IdentityOf(from.status)) {
      return ERR_GENERAL;
    }
    const FileInfo now = InfoOf(status);
    if (options.expected != nullptr && !SameFileUnchanged(now, *options.expected)) {
      return ERR_SOURCE_CHANGED;
    }
    // The source changed since its first name was copied: its copy is not its copy now.
    if (now.length != first.length || now.modified != first.modified) return ERR_GENERAL;
    const SharedFd targetHandle = resolver_.DirectoryDescriptor(target.to.parentHost);
    if (!targetHandle) return ErrorAt(errno, target.to.parentHost);
    const SharedFd firstHandle = resolver_.DirectoryDescriptor(first.directory);
    if (!firstHandle) return ERR_GENERAL;
    const int targetDirectory = targetHandle.get(), firstDirectory = firstHandle.get();
    struct stat copy;
    if (fstatat(firstDirectory, first.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(copy.st_mode) || IdentityOf(copy) != first.copy || copy.st_size != first.length) {
      return ERR_GENERAL;
    }
    if (target.exists && IdentityOf(target.to.status) == first.copy) {
      return ERR_NONE;  // already another name of it
    }
    ClearDeadCopies(target.to.parentHost, targetDirectory);
    std::string temporary;
    if (MakePendingHardLink(firstDirectory, first.name.c_str(), targetDirectory, target.name,
                            &temporary) != 0) {
      return ERR_GENERAL;
    }
    struct stat made;
    if (fstatat(targetDirectory, temporary.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(made) != first.copy) {
      unlinkat(targetDirectory, temporary.c_str(), 0);
      return ERR_GENERAL;
    }
    struct stat there;
    if (target.exists &&
        (fstatat(targetDirectory, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
         !S_ISREG(there.st_mode))) {
      unlinkat(targetDirectory, temporary.c_str(), 0);
      return ERR_NOT_A_FILE;
    }
    if (int failure =
            CommitPendingName(targetDirectory, temporary, target.name.c_str(), options.target);
        failure != 0) {
      if (options.target == CopyTarget::kNewName && failure == EEXIST) {
        return ERR_FILE_ALREADY_EXISTS;
      }
      return ErrorAt(failure, target.to.parentHost);
    }
    CopyDestination named = target;
    named.directory = targetDirectory;
    NoteNamed(named, first.copy, status, options);
    return ERR_NONE;
  }

  // Whether a copy of this durability into directory is flushed on its own: a move's
  // copies in batches are, where one flush of the file system cannot be trusted to do it.
  bool FlushedEach(CopyDurability durability, int directory, dev_t device) override {
    return durability == CopyDurability::kFlushed ||
           (durability == CopyDurability::kDataFlushed && !SyncsWhole(directory, device));
  }

  // Whether syncfs on the file system of directory puts every file's data and names on
  // disk and says when it failed: local disks only. A network or FUSE file system may
  // take it for nothing, so that its copies are flushed one by one. Known per device.
  bool SyncsWhole(int directory, dev_t device) {
    auto known = syncsWhole_.find(device);
    if (known != syncsWhole_.end()) return known->second;
    struct statfs system {};
    constexpr uint64_t kLocal[] = {0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* XFS */,
                                   0x9123683E /* Btrfs */, 0xF2F52010 /* F2FS */,
                                   0x01021994 /* tmpfs: nothing to flush */};
    const bool whole = fstatfs(directory, &system) == 0 &&
                       std::find(std::begin(kLocal), std::end(kLocal),
                                 static_cast<uint64_t>(system.f_type)) != std::end(kLocal);
    syncsWhole_[device] = whole;
    return whole;
  }

  // Keeps a handle of the directory for the next FlushNames; copies: it holds copies
  // whose data is not known to be on disk either.
  void NoteUnflushed(const std::string& directory, bool copies) {
    auto noted = unflushed_.find(directory);
    if (noted != unflushed_.end()) {
      noted->second.copies |= copies;
      return;
    }
    // The kept handles only look things up (O_PATH): a flush needs the directory open.
    const SharedFd kept = resolver_.DirectoryDescriptor(directory);
    unflushed_.emplace(
        directory,
        Unflushed{UniqueFd(kept ? openat(kept.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1),
                  copies});
  }

  // The directory that resolved names, opened for reading in its parent's handle.
  UniqueFd OpenDirectoryIn(const ResolvedPath& resolved) {
    const SharedFd parent =
        resolver_.DirectoryDescriptor(resolved.isRoot ? resolved.host : resolved.parentHost);
    if (!parent) return UniqueFd();
    return UniqueFd(openat(parent.get(), resolved.isRoot ? "." : resolved.name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  // What a new file in target's directory has from the start; null when not known. Found
  // once per directory: the walk changes a directory's own ACLs only once it is done there.
  const NewFileDefaults* NewFileDefaultsIn(const CopyDestination& target) override {
    if (target.to.parentHost != defaultsHost_) {
      defaultsHost_.clear();
      if (!FindNewFileDefaults(target.directory, &defaults_)) return nullptr;
      defaultsHost_ = target.to.parentHost;
    }
    return &defaults_;
  }

  // Remembers what a copy into the host directory could not be given: news once per
  // drive and kind.
  void NoteNotKept(const std::string& host, unsigned notKept) {
    if (notKept == 0) return;
    std::optional<std::string> model = resolver_.table().ToModelPath(host);
    if (!model || model->empty()) return;
    const char drive = (*model)[0];
    unsigned& told = notKeptTold_[drive];
    if (unsigned fresh = notKept & ~told) {
      told |= fresh;
      notKeptNews_.push_back({drive, fresh});
    }
  }

  // A new unnamed file in directory, or none with errno set.
  UniqueFd MakeUnnamed(int directory, mode_t mode) {
    const int flags = O_WRONLY | O_TMPFILE | O_CLOEXEC;
    UniqueFd output(openat(directory, ".", flags, mode));
    if (output) return output;
    const int failure = errno;
    if (failure != ENOSPC && failure != EDQUOT && failure != EMFILE && failure != ENFILE) {
      return output;
    }
    // The files made ahead may hold what this one needs: both kinds go.
    const bool madeDropped = maker_.Drop();
    const bool aheadDropped = ahead_.Drop();
    if (madeDropped || aheadDropped) return UniqueFd(openat(directory, ".", flags, mode));
    errno = failure;
    return output;
  }

  // Makes a new name in directory durable, as a move needs before it deletes the source.
  static void SyncDirectory(int directory) {
    const UniqueFd descriptor(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor) fsync(descriptor.get());
  }

  // Whether the file was changed (its data or its inode) within the last second, or the
  // last time step of its file system where that is longer, or seems to be from the future.
  bool RecentlyChanged(const struct stat& status, int64_t timeResolution) const {
    constexpr int64_t kSecond = 1'000'000'000;
    auto nanos = [](const struct timespec& t) {
      return static_cast<int64_t>(t.tv_sec) * kSecond + t.tv_nsec;
    };
    const int64_t settled = wallClock_() - std::max(timeResolution, kSecond);
    return nanos(status.st_mtim) > settled || nanos(status.st_ctim) > settled;
  }

  const ReadBackObserver* BeforeReadBack() override { return &beforeReadBack_; }

  HostPathResolver resolver_;
  std::function<int64_t()> wallClock_;
  const ReadBackObserver beforeReadBack_;
  std::string cloneDirectory_, cloneSource_;
  bool mayClone_ = true;
  // Unnamed files are named through /proc; without it, and where a file system has
  // none, the named temporary file serves.
  bool unnamedWorks_ = ProcDescriptorsAvailable();
  UnnamedFileMaker maker_;
  std::string noUnnamedDirectory_;
  // Destination directories already cleared of what killed runs left there.
  std::unordered_set<std::string> scannedDirectories_;
  // The directory made last, until a file is put anywhere: its files are all new.
  std::string madeDirectory_;
  struct MadeDirectoryWritten {
    std::string& made;
    ~MadeDirectoryWritten() { made.clear(); }
  };
  // The directories whose new names are not known to be on disk, each flushed once by
  // FlushNames.
  struct Unflushed {
    UniqueFd handle;
    bool copies = false;
  };
  std::unordered_map<std::string, Unflushed> unflushed_;
  std::unordered_map<dev_t, bool> syncsWhole_;  // by device: see SyncsWhole
  // The last pair of directories that a rename could not join (EXDEV): copied between.
  std::string noRenameSource_, noRenameTarget_;
  CopyRecords copies_;
  HardLinkRecords hardLinks_;
  TimeResolutions timeResolutions_;
  std::string defaultsHost_;  // the directory whose defaults_ are known
  NewFileDefaults defaults_;
  std::map<char, unsigned> notKeptTold_;  // by drive letter: KEEPS_ bits told
  std::vector<MetadataNotKept> notKeptNews_;
  // Last, so that its helpers stop before anything they might look at goes.
  CopyAhead ahead_;
  std::optional<CopyPlan> plan_;  // a plan not started yet
};

}  // namespace

std::unique_ptr<FileSystem> MakePosixFileSystem(DriveTable table, std::function<int64_t()> clock,
                                                std::function<int64_t()> wallClock,
                                                DiskProbes probes,
                                                ReadBackObserver beforeReadBack) {
  return std::make_unique<PosixFileSystem>(std::move(table), std::move(clock), std::move(wallClock),
                                           probes, std::move(beforeReadBack));
}

}  // namespace mivex
