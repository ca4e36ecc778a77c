// The file-system operations every subsystem uses, in the program's path model:
// drive letter, colon, backslashes ("C:\DATA\REPORT.TXT"). An implementation maps
// the path onto the host (see drive_table.h). A path that begins with "/" is a host
// path and is used as it stands (the program's own files may live outside every drive).
//
// Every failure is returned as one of the error numbers of base/shared_state.h;
// ERR_NONE (0) is success. Names are looked up without regard to letter case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_state.h"

namespace mivex {

// Attribute bits as the program knows them.
constexpr unsigned ATTR_NORMAL = 0;
constexpr unsigned ATTR_READONLY = 1;
constexpr unsigned ATTR_HIDDEN = 2;
constexpr unsigned ATTR_SYSTEM = 4;
constexpr unsigned ATTR_VOLUME = 8;
constexpr unsigned ATTR_DIRECTORY = 16;
constexpr unsigned ATTR_ARCHIVE = 32;

// A modification time with the host's full precision; compared with IsNewer
// (time_resolution.h), at the step its file system keeps.
struct FileTime {
  int64_t seconds = 0;      // since the epoch
  int32_t nanoseconds = 0;  // 0 to 999,999,999
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// Which entry of the host a path reached: two paths name the same file or directory
// exactly when their identities are equal, whatever letters, case or links led there.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;  // 0: not known
  bool known() const { return inode != 0; }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What an entry of a listing is. Only files and links are copied; a link is never
// followed, and arrives as a link with the same target text.
enum class EntryKind : uint8_t {
  kFile,  // a regular file
  kDirectory,
  kLink,     // a symbolic link: its length is that of its target text, its time its own
  kSpecial,  // a pipe, socket or device: never copied, told as ignored
};

struct FileInfo {
  EntryKind kind = EntryKind::kFile;
  int64_t length = 0;
  FileTime modified;
  // When the file last changed in any way (its status change time), which no writer can
  // set back; zero when not known.
  FileTime changed;
  // The number of names the file has (0: not known); a name added or removed changes
  // the change time too.
  uint64_t links = 0;
  unsigned attributes = ATTR_NORMAL;
  int64_t timeResolution = 1;  // nanoseconds: the step in which its file system keeps times
  FileIdentity identity;
  // For a file that a copy of this run put where it is now: the identity of the source
  // it was copied from; not known otherwise.
  FileIdentity copiedFrom;
  // False when the entry was found under another letter case than the name asked for;
  // foundName is then the name it has on disk.
  bool nameAsAsked = true;
  std::string foundName;
  uint32_t names = 1;  // how many names the file has (hard links)
};

// What a copy carries besides its bytes, times and permission bits, as bits: where a
// destination cannot hold one of them, the copy is made without it.
constexpr unsigned KEEPS_OWNER = 1;  // owner and group (run as root)
constexpr unsigned KEEPS_ACL = 2;    // POSIX ACLs, a directory's default ACL too
constexpr unsigned KEEPS_XATTR = 4;  // extended attributes
constexpr unsigned KEEPS_HOLES = 8;  // the holes of a sparse file

// What the copies to one drive could not give their destination, told once per drive.
struct MetadataNotKept {
  char drive = 'C';
  unsigned what = 0;  // KEEPS_ bits newly found not kept there
};

// What CopyDirectoryPermissions gives a directory besides what it reads of its source.
struct DirectoryMetadata {
  FileTime modified;        // the source directory's time before its walk changed it
  unsigned cannotHold = 0;  // as CopyOptions::cannotHold
};

// A calendar date and time in local time.
struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct DriveInfo {
  char letter = 'C';  // upper case
  std::string label;  // 8.3 form, empty when none (or when the drive is not ready)
};

enum class ListKind {
  // Names beginning with "." are ordinary entries; the program's own temporary files
  // are never listed.
  // Every entry but a directory whose name matches the pattern: files, links, and the
  // pipes, sockets and devices that a walk tells as ignored.
  kFiles,
  kDirectories,  // directories (not system entries, not links), without "." and ".."
};

enum class CopyDurability {
  kNormal,
  kFlushed,  // the copy is on disk (fdatasync) before CopyFile returns: used by a move
  // Its data and its name are on disk once FlushNames has run: for a move that deletes
  // the sources of several copies after one flush.
  kDataFlushed,
};

enum class CopyTarget {
  kReplace,  // the destination name is looked up without regard to case and replaced
  // The copy gets exactly the name given and replaces nothing: 58 when the destination
  // already holds an entry under that name (or one the file system takes for it).
  kNewName,
};

struct CopyOptions {
  CopyOptions(CopyDurability durability = CopyDurability::kNormal) : durability(durability) {}
  CopyDurability durability;
  CopyTarget target = CopyTarget::kReplace;
  // What the caller saw of the source when it chose to copy it: a source found different
  // when it is opened is not copied (ERR_SOURCE_CHANGED). Null: not checked.
  const FileInfo* expected = nullptr;
  // Called after each piece of the copy with the bytes copied so far and the length; a
  // false answer stops the copy at once (ERR_COPY_CANCELLED).
  std::function<bool(int64_t copied, int64_t length)> progress;
  // The copy is read back from the disk once flushed and compared with its source
  // before it takes its name: ERR_COPY_MISMATCH, and no copy, when they differ.
  bool verify = false;
  // False where the destination is not to be given a second name of an earlier copy
  // (see BeginHardLinks): each name is then a copy of its own.
  bool hardLinks = true;
  // KEEPS_ bits that the destination is known not to hold: not even tried, and told
  // as not kept where the source has them (a test disk that acts as FAT).
  unsigned cannotHold = 0;
};

// The files a walk is about to copy from one directory into another: the names, in its
// order, in the directory that its next CopyFile copies from.
struct CopyPlan {
  std::vector<std::string> names;
  // The options each CopyFile of the walk will have.
  CopyDurability durability = CopyDurability::kNormal;
  bool verify = false;
  bool onlyOverExisting = false;  // a name missing at the destination is not copied
  bool skipEmpty = false;         // a file of no length is not copied without asking
};

// CopyFile was stopped by its progress callback: nothing was written, nothing is wrong.
constexpr ErrorCode ERR_COPY_CANCELLED = ErrorCode{-2};
// MoveByRename could not rename (another file system, a disk that cannot rename so):
// nothing was changed, and the file is to be copied and its source deleted instead.
constexpr ErrorCode ERR_NOT_RENAMED = ErrorCode{-3};

enum class TextMode {
  kRead,
  kCreate,
  kAppend,
  // Written beside the file and put in its place by Close(); until then the old file
  // stays whole (see replacing_text_file.h).
  kReplace,
};

// A text file opened by OpenTextFile. Bytes are written as given (the caller adds CR LF).
class TextFile {
 public:
  virtual ~TextFile() = default;
  [[nodiscard]] virtual ErrorCode Write(std::string_view bytes) = 0;
  // Reads up to count bytes (fewer at the end of the file) into *out.
  [[nodiscard]] virtual ErrorCode Read(size_t count, std::string* out) = 0;
  [[nodiscard]] virtual ErrorCode Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The drives of the drive table, in letter order, each with its volume label.
  virtual std::vector<DriveInfo> Drives() = 0;

  // The entries of directory (with or without a final "\") in one pass over it, each
  // kind in byte order with letter case ignored: into *files every entry of kFiles whose
  // name matches a "*"/"?" pattern ("*.*" matches every name, also one without a dot),
  // into *directories every one of kDirectories, whatever the pattern. A kind not wanted
  // is null. After a failure both are empty.
  [[nodiscard]] virtual ErrorCode ListEntries(std::string_view directory, std::string_view pattern,
                                              std::vector<std::string>* files,
                                              std::vector<std::string>* directories) = 0;
  // The entries of one kind (ListEntries).
  [[nodiscard]] ErrorCode List(std::string_view directory, std::string_view pattern, ListKind kind,
                               std::vector<std::string>* names) {
    return ListEntries(directory, pattern, kind == ListKind::kFiles ? names : nullptr,
                       kind == ListKind::kDirectories ? names : nullptr);
  }

  [[nodiscard]] virtual ErrorCode GetAttributes(std::string_view path, unsigned* attributes) = 0;
  // Length, modification time and attributes of a file (or directory).
  [[nodiscard]] virtual ErrorCode GetFileInfo(std::string_view path, FileInfo* info) = 0;

  // Copies a whole file, replacing destination, through a temporary file of ours in the
  // destination directory that is named only when complete; the copy carries the
  // source's modification time, permission bits, owner, ACLs, extended attributes and
  // holes, where the destination holds them (see TakeMetadataNotKept).
  // Only a regular file is copied, and only over a regular file. A link is copied as a
  // link with the same target text and its own time, only over a link, never read,
  // written or replaced through: ERR_LINK_NOT_HELD where the destination has no links. When the
  // source changed while it was copied (its length, time or identity) the copy is discarded:
  // ERR_SOURCE_CHANGED. On failure or cancel the destination is as it was and no
  // temporary file is left.
  [[nodiscard]] virtual ErrorCode CopyFile(std::string_view source, std::string_view destination,
                                           const CopyOptions& options) = 0;
  // Lets the copies that plan names be made ahead of the asking, on other threads, after
  // discarding what an earlier plan made and was not asked for. A copy made ahead is
  // seen under no name; only a CopyFile of the same file, which makes the same checks
  // as ever, gives it its name. An implementation that does not copy ahead ignores it.
  virtual void PlanCopies(CopyPlan /*plan*/) {}
  // Discards every copy made ahead that was not asked for.
  virtual void DropPlannedCopies() {}
  // Closes every directory and file kept open for the next lookup or copy: between
  // runs nothing of a drive stays open, so that its disk can be unmounted.
  virtual void ReleaseDirectories() {}
  // Removes a temporary copy of destination that a failed or interrupted copy left
  // behind (none left is success). The disk-full check uses it; it never touches the
  // destination file itself.
  [[nodiscard]] virtual ErrorCode DeleteIncompleteCopy(std::string_view destination) = 0;
  // From BeginHardLinks to EndHardLinks (one command), a file copied again under another
  // of its names is made another name of its first copy where the destination can link,
  // so that names that are one file in the source are one file at the destination.
  virtual void BeginHardLinks() {}
  // Within a command, the file at destination is the same as the one at source (same
  // length and time), which was not copied: a later name of source is linked to it.
  virtual void NoteSameCopy(std::string_view /*source*/, std::string_view /*destination*/) {}
  // Whether the disk that holds directory can hold symbolic links, as far as can be told
  // without writing anything (a dry run asks; a real copy finds out).
  virtual bool HoldsLinks(std::string_view /*directory*/) { return true; }
  virtual void EndHardLinks() {}
  [[nodiscard]] virtual ErrorCode DeleteFile(std::string_view path) = 0;
  // Deletes the file (or link) at path only while it is still the one described by
  // expected (the same identity, length and modification time): ERR_SOURCE_CHANGED
  // otherwise. A move
  // deletes its sources this way, so that what changed after it was copied stays.
  [[nodiscard]] virtual ErrorCode DeleteUnchangedFile(std::string_view path,
                                                      const FileInfo& expected) = 0;
  [[nodiscard]] virtual ErrorCode RenameFile(std::string_view from, std::string_view to) = 0;
  // A move of one file as a rename, where source and destination lie on one file system:
  // what a CopyFile with these options and a DeleteUnchangedFile of the source would
  // leave, with the same checks (the source still as options.expected describes it and
  // a regular file; only a regular file replaced; nothing replaced for kNewName), but
  // the file itself takes the destination's name. ERR_NOT_RENAMED, nothing changed,
  // where it cannot be renamed. The directories it changed are made durable by
  // FlushNames.
  [[nodiscard]] virtual ErrorCode MoveByRename(std::string_view /*source*/,
                                               std::string_view /*destination*/,
                                               const CopyOptions& /*options*/) {
    return ERR_NOT_RENAMED;
  }
  // Flushes each directory that a MoveByRename or a kDataFlushed copy changed since the
  // last call, once: their names are then on disk. 0 or the error of a flush that failed.
  [[nodiscard]] virtual ErrorCode FlushNames() { return ERR_NONE; }
  [[nodiscard]] virtual ErrorCode CreateDirectory(std::string_view path) = 0;
  // As CreateDirectory, but an entry found only under another letter case does not stand
  // in the way where the file system tells the two names apart: for a directory beside
  // one whose name differs only in case. 58 where the file system takes them for one.
  [[nodiscard]] virtual ErrorCode CreateDirectoryAsNamed(std::string_view path) {
    return CreateDirectory(path);
  }
  [[nodiscard]] virtual ErrorCode RemoveDirectory(std::string_view path) = 0;
  // Gives the directory to what a copied file gets of its source, from the directory
  // from: permission bits, owner, ACLs (its default ACL too), extended attributes, and
  // the modification time that from had before the walk went in. What the disk cannot
  // hold, to keeps its own (see TakeMetadataNotKept). A drive's root is left as it is.
  [[nodiscard]] virtual ErrorCode CopyDirectoryPermissions(std::string_view from,
                                                           std::string_view to,
                                                           const DirectoryMetadata& metadata) = 0;
  // What copies and directories were given without since the last call: each drive and
  // kind once per run.
  virtual std::vector<MetadataNotKept> TakeMetadataNotKept() { return {}; }

  // Resolves a directory path: *canonical gets it with the drive letter in upper case,
  // the letter case found on disk and no final "\" except for a root ("C:\").
  // A bare drive ("D:") is that drive's root. 71 for a drive that is not ready,
  // 68 for a letter outside the drive table, 76 for a missing directory.
  [[nodiscard]] virtual ErrorCode ResolveDirectory(std::string_view path,
                                                   std::string* canonical) = 0;

  // Where a directory lies on the host, to be shown to the user (never to reach it):
  // "/srv/data/Reports" for D:\REPORTS. Empty where it cannot be told.
  virtual std::string HostPathOf(std::string_view directory) {
    (void)directory;
    return {};
  }

  // The label of the drive that path ("A:\", "A:") names, in 8.3 form.
  [[nodiscard]] virtual ErrorCode GetVolumeLabel(std::string_view drive, std::string* label) = 0;

  [[nodiscard]] virtual ErrorCode OpenTextFile(std::string_view path, TextMode mode,
                                               std::unique_ptr<TextFile>* file) = 0;

  // The local date and time of a file time.
  virtual LocalDateTime ToLocal(FileTime time) = 0;
};

// Whether two paths name one directory of the host (device and inode), whatever drive
// letters, letter case or links led there; paths that cannot be looked up are compared
// as texts, without regard to case.
bool SameDirectory(FileSystem& fs, std::string_view a, std::string_view b);

// A drive path with each of its names in the case found on disk (README.md, not the
// readme.md a user typed), its drive letter as given; as given where it cannot be looked
// up, and a host path ("/...") as it is.
std::string PathAsOnDisk(FileSystem& fs, std::string_view path);

// Whether info describes the same file as expected, unchanged: identity (where both
// know it), length, modification time and change time (where both know it).
bool SameFileUnchanged(const FileInfo& info, const FileInfo& expected);

}  // namespace mivex
