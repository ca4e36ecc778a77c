// Turns path-model paths ("C:\DATA\X.TXT") and host paths ("/srv/x") into host
// paths, looking every name up without regard to letter case: an exact match
// first, else the first of the names that differ only in case, in byte order.
//
// A walk over a large tree asks for the same directories again and again, so
// directory resolutions are kept, and so are the name maps of directories where a
// case-insensitive search was needed. A name map is revalidated by its directory's
// modification time and kept up to date after the creations, renames and deletions
// made through this resolver. An exact-case hit costs one stat.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/shared_state.h"
#include "platform/drive_table.h"
#include "platform/stat_pool.h"

namespace mivex {

struct ResolvedPath {
  std::string host;        // the whole host path
  std::string parentHost;  // the host directory that holds it ("/" for a root's entries)
  std::string name;        // the name on disk, or as given when it does not exist
  std::string asked;       // the last name as the path gave it
  std::string model;       // canonical form: upper-case drive, case found on disk
  bool exists = false;
  bool isRoot = false;    // the path names a drive's root (or "/")
  struct stat status {};  // lstat of the entry, when it exists
};

enum class Lookup {
  kExisting,   // the entry must exist: 53 when it does not, 76 for a missing directory
  kParent,     // only its directory must exist (76 otherwise); the entry may be missing
  kDirectory,  // the path must name a directory (76 otherwise); links are followed
};

enum class Freshness {
  kNow,         // the entry as it is now: for anything that acts on it
  kMayBeAhead,  // a lookup made a moment ago, ahead of time, will do: for reading its details
};

class HostPathResolver {
 public:
  explicit HostPathResolver(DriveTable table);
  ~HostPathResolver();
  HostPathResolver(const HostPathResolver&) = delete;
  HostPathResolver& operator=(const HostPathResolver&) = delete;

  const DriveTable& table() const { return table_; }

  [[nodiscard]] ErrorCode Resolve(std::string_view path, Lookup lookup, ResolvedPath* out,
                                  Freshness freshness = Freshness::kNow);

  // The drive's host directory for "X:" or "X:\": 68 outside the table, 71 when it
  // does not exist, 52 for a malformed drive text.
  [[nodiscard]] ErrorCode DriveDirectory(std::string_view drive, const DriveMapping** mapping);

  // An open descriptor (O_PATH) of the host directory, kept among a few and checked
  // against its path again now and then, or -1 with errno set. Below a drive's root it
  // is opened without following any link (a link there is ENOTDIR). It stays open
  // until the next call that opens another; two calls in a row give two that stay open.
  int DirectoryDescriptor(const std::string& directory);
  // Whether directory was reached through a drive (so no link below its root is followed).
  bool BelowDrive(const std::string& directory) const;
  // The device and inode of the descriptor kept for directory; false when none is kept.
  bool KeptIdentity(const std::string& directory, dev_t* device, ino_t* inode) const;
  // How many of the names looked up ahead in directory, and not asked for yet, were
  // missing there: the new files a walk is about to make in it.
  size_t MissingAhead(const std::string& directory);

  // Keeps the name maps right after our own changes to directory.
  void NoteCreated(const std::string& directory, const std::string& name);
  void NoteRemoved(const std::string& directory, const std::string& name);
  // False only when the name map of directory, as last seen, has no such name.
  bool MayHold(const std::string& directory, const std::string& name) const;
  // A directory was removed or renamed: every resolution through it is dropped.
  void ForgetDirectories();
  // Only the open directories are dropped (after a directory was removed or renamed).
  void ForgetOpenDirectories();

  // Records the names of directory as a listing found them (the listing read the
  // directory anyway); modified is the directory's mtime taken before reading.
  void NoteListing(const std::string& directory, const struct stat& status,
                   const std::vector<std::string>& names);

  // The names a listing of files returned. A walk then asks for them in order, in
  // the listed directory and in the one it is compared with, so they are looked up
  // in batches, side by side, ahead of the asking.
  void NoteListedNames(const std::string& directory, const std::vector<std::string>& names);
  // Our own change to name in directory: a lookup made ahead for it is void.
  void ForgetPrefetched(const std::string& directory, const std::string& name);

 private:
  struct NameMap {
    struct timespec modified {};
    ino_t inode = 0;
    dev_t device = 0;
    // Upper-case name -> the names on disk with that form, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
  };
  struct CachedDirectory {
    std::string host;
    std::string model;
    // Steps that needed a case-insensitive search: (parent host directory, name
    // asked for, name found). They are checked again on every use.
    struct Step {
      std::string parentHost, asked, found;
    };
    std::vector<Step> inexact;
  };

  // Finds name in directory without regard to case; false when it is not there.
  // Sets *missingDirectory when the directory itself cannot be read.
  bool FindNoCase(const std::string& directory, const std::string& name, std::string* found,
                  int* directoryErrno);
  NameMap* ValidNameMap(const std::string& directory, int* directoryErrno);
  // The name map of directory after a change of our own to name there, its time brought
  // up to date; null when none is kept (or the directory can no longer be read).
  NameMap* MapAfterOwnChange(const std::string& directory, const std::string& name);
  ErrorCode ResolveDirectoryChain(const std::string& key, const std::string& rootHost,
                                  const std::string& rootModel,
                                  const std::vector<std::string_view>& components,
                                  const CachedDirectory** out);
  bool StillValid(const CachedDirectory& entry);
  ErrorCode ResolveNow(std::string_view path, Lookup lookup, ResolvedPath* out,
                       Freshness freshness);
  // stat of directory, through the open descriptor kept for it when there is one (as
  // fresh as the lookups made through it): 0 or an errno value.
  int DirectoryStatus(const std::string& directory, struct stat* status);
  // Opens directory as DirectoryDescriptor does, uncached.
  int OpenLinkFree(const std::string& directory);

  // lstat of name in directory: 0 or an errno value.
  int StatIn(const std::string& directory, const std::string& name, struct stat* status);
  bool TakePrefetched(const std::string& directory, const std::string& name, struct stat* status,
                      int* error);
  struct Prefetched;
  Prefetched* FreshBatch(const std::string& directory, int64_t now);
  void StoreBatch(const std::string& directory, int64_t now, size_t begin,
                  const std::vector<StatResult>& results, size_t skip);

  struct OpenDirectory {
    std::string host;
    int descriptor;
    dev_t device;
    ino_t inode;
    int64_t checkedAt;  // coarse monotonic milliseconds
  };
  std::vector<OpenDirectory> open_;  // most recently opened first

  std::vector<std::string> listed_;
  std::unordered_map<std::string, size_t> listedIndex_;
  struct Prefetched {
    std::string directory;
    int64_t takenAt;
    std::unordered_map<std::string, StatResult> entries;
    size_t missing = 0;  // entries found missing (ENOENT)
  };
  std::vector<Prefetched> prefetched_;  // at most two directories: the two trees compared
  std::string listedDirectory_;         // where the latest listing was made
  std::string partner_;                 // the directory it is compared with
  std::unique_ptr<StatHelper> helper_;

  // The latest lookups made for reading details, each to be used once more soon after.
  struct Remembered {
    bool valid = false;
    std::string path;
    int64_t at = 0;
    ResolvedPath resolved;
  };
  std::array<Remembered, 2> remembered_;
  size_t nextRemembered_ = 0;

  DriveTable table_;
  std::unordered_map<std::string, CachedDirectory> directories_;
  std::unordered_map<std::string, NameMap> nameMaps_;
  // Host directories resolved through a drive: the drive's host directory of each.
  std::unordered_map<std::string, std::string> driveRoots_;
  size_t mappedNames_ = 0;
};

// Joins a host directory and a name.
std::string HostJoin(const std::string& directory, std::string_view name);
// Joins a canonical model directory ("C:\", "C:\DATA", "/srv") and a name.
std::string ModelJoin(const std::string& directory, std::string_view name);

}  // namespace mivex
