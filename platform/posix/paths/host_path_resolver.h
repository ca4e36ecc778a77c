// Turns path-model paths ("C:\DATA\X.TXT") and host paths ("/srv/x") into host
// paths, looking every name up without regard to letter case: an exact match
// first, else the first of the names that differ only in case, in byte order.
//
// A walk over a large tree asks for the same directories again and again, so
// directory resolutions are kept (their case-insensitive steps checked again on every
// use against the name maps), a few directories are kept open, and the names of a
// listing are looked up ahead. An exact-case hit costs one stat.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/shared_state.h"
#include "platform/posix/drive_table.h"
#include "platform/posix/paths/directory_handles.h"
#include "platform/posix/paths/look_ahead.h"
#include "platform/posix/paths/name_maps.h"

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

  // Empties it, keeping the room its texts had: a lookup made into it again allocates
  // nothing.
  void Clear();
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
  // clock: monotonic milliseconds (the coarse monotonic clock when not given), for the
  // lookups made ahead and the directories kept open.
  explicit HostPathResolver(DriveTable table, std::function<int64_t()> clock = {});
  ~HostPathResolver();
  HostPathResolver(const HostPathResolver&) = delete;
  HostPathResolver& operator=(const HostPathResolver&) = delete;

  const DriveTable& table() const { return table_; }

  [[nodiscard]] ErrorCode Resolve(std::string_view path, Lookup lookup, ResolvedPath* out,
                                  Freshness freshness = Freshness::kNow);
  // Resolve(path, Lookup::kExisting, ..., Freshness::kMayBeAhead) without a copy: *out
  // is the resolver's own and stays as it is until its next lookup.
  [[nodiscard]] ErrorCode ResolveDetails(std::string_view path, const ResolvedPath** out);

  // The drive's host directory for "X:" or "X:\": 68 outside the table, 71 when it
  // does not exist, 52 for a malformed drive text.
  [[nodiscard]] ErrorCode DriveDirectory(std::string_view drive, const DriveMapping** mapping);

  // An open descriptor (O_PATH) of the host directory, or none with errno set; below a
  // drive's root no link is followed (see DirectoryHandles).
  SharedFd DirectoryDescriptor(const std::string& directory) {
    return handles_.Descriptor(directory);
  }
  // stat of the host directory, link-free below a drive's root: 0 or an errno value.
  int DirectoryStatus(const std::string& directory, struct stat* status) {
    return handles_.Status(directory, status);
  }
  // Whether directory was reached through a drive (so no link below its root is followed).
  bool BelowDrive(const std::string& directory) const { return handles_.BelowDrive(directory); }
  // The device and inode of the descriptor kept for directory; false when none is kept.
  bool KeptIdentity(const std::string& directory, dev_t* device, ino_t* inode) const {
    return handles_.KeptIdentity(directory, device, inode);
  }
  // How many of the names looked up ahead in directory were missing there.
  size_t MissingAhead(const std::string& directory) { return lookAhead_.MissingAhead(directory); }

  // Keeps the name maps right after our own changes to directory.
  void NoteCreated(const std::string& directory, const std::string& name);
  void NoteRemoved(const std::string& directory, const std::string& name);
  // We made directory a moment ago, and found it as status: it is empty.
  void NoteMadeEmpty(const std::string& directory, const struct stat& status) {
    nameMaps_.NoteMadeEmpty(directory, status);
  }
  // A directory was removed or renamed: every resolution through it is dropped.
  void ForgetDirectories();
  // Only the open directories are dropped (after a directory was removed or renamed).
  void ForgetOpenDirectories() { handles_.ForgetOpen(); }

  // The names a listing of files returned: looked up ahead as the walk asks for them.
  void NoteListedNames(const std::string& directory, const std::vector<std::string>& names) {
    lookAhead_.NoteListedNames(directory, names);
  }
  // Our own change to name in directory: a lookup made ahead for it is void.
  void ForgetPrefetched(const std::string& directory, const std::string& name);

 private:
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

  // The directory of a lookup made a moment ago under the same text (up to and with its
  // last separator), or null.
  const CachedDirectory* RecentDirectory(std::string_view text) const;
  void NoteRecentDirectory(std::string_view text, const CachedDirectory* directory);
  // Every entry of directories_ that goes must go through these, so that no recent
  // directory points at one that has gone.
  void EraseDirectory(std::unordered_map<std::string, CachedDirectory>::iterator entry);
  void ClearDirectories();

  // A path taken apart: its root, its names, and the key of the directory that holds
  // the entry (or of the entry itself, when it names a directory).
  struct ParsedPath {
    std::string rootHost;
    std::string rootModel;  // "/" or "X:"
    std::vector<std::string_view> components;
    size_t directoryDepth = 0;  // how many of the components are directories to walk
    std::string key;
    bool wholeIsDirectory = false;
    bool onDrive() const { return rootModel != "/"; }
  };
  // The text before the last name, and the last name.
  struct LastName {
    std::string_view directoryText;
    std::string_view name;
    bool plain = false;  // a name in a directory, to be looked up in it
  };
  static LastName SplitLastName(std::string_view path, Lookup lookup);
  // The root ("/" or a drive of the table) and the text after it.
  ErrorCode ParseRoot(std::string_view path, ParsedPath* out, std::string_view* rest) const;
  ErrorCode ParsePath(std::string_view path, Lookup lookup, ParsedPath* out) const;

  // The directory that path.key names, from the deepest cached directory on its way
  // that is still valid, one level after another. No error code at all: a cached
  // directory turned out to be gone, and the lookup is to be made again from the root.
  std::optional<ErrorCode> ResolveDirectoryChain(const ParsedPath& path,
                                                 const CachedDirectory** out);
  // The deepest directory of the chain that is cached and still valid, and its depth.
  const CachedDirectory* DeepestKnown(const ParsedPath& path, const std::vector<size_t>& keyEnds,
                                      size_t* depth);
  // The root of path as a directory to start the walk from.
  ErrorCode StartAtRoot(const ParsedPath& path, CachedDirectory* root);
  // From current down into the directory named by path.components[level]; no error
  // code when current has gone.
  std::optional<ErrorCode> StepDown(const ParsedPath& path, size_t level, CachedDirectory* current);
  // Keeps directory under key, making room first when the cache is full.
  void Store(const std::string& key, const CachedDirectory& directory, const std::string& rootHost,
             bool onDrive);
  bool StillValid(const CachedDirectory& entry);
  ErrorCode ResolveNow(std::string_view path, Lookup lookup, ResolvedPath* out,
                       Freshness freshness);
  // A name in a directory that a lookup a moment ago resolved under the same text;
  // kGone when that directory has gone meanwhile.
  enum class FastPath { kMissed, kAnswered, kGone };
  FastPath ResolveInRecent(const LastName& last, Lookup lookup, Freshness freshness,
                           ResolvedPath* out, ErrorCode* error);
  // The walk from the root; the first attempt trusts the cached directories, the
  // second starts afresh, and so does the only one after the fast path found its
  // directory gone.
  ErrorCode ResolveThroughChain(const ParsedPath& path, const LastName& last, Lookup lookup,
                                Freshness freshness, FastPath fastPath, ResolvedPath* out);
  // The directory itself as the entry asked for; *stale when it has gone.
  void DescribeDirectory(const CachedDirectory& directory, const ParsedPath& path,
                         ResolvedPath* out, bool* stale);
  // The entry asked for in directory. *stale is set when the directory turned out to be
  // gone (the lookup is then made again from the root).
  ErrorCode ResolveName(const CachedDirectory& directory, std::string_view asked, Lookup lookup,
                        Freshness freshness, ResolvedPath* out, bool* stale);
  struct Remembered;
  // A lookup for reading details, taken from *slot or made into it.
  ErrorCode ResolveRemembered(std::string_view path, Lookup lookup, Remembered** slot);
  // lstat of name in directory: 0 or an errno value.
  int StatIn(const std::string& directory, const std::string& name, struct stat* status);

  std::function<int64_t()> clock_;
  DirectoryHandles handles_;
  NameMaps nameMaps_;
  LookAhead lookAhead_;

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
  // A walk asks for name after name in the same few directories (one of each tree): the
  // latest of them by the text that named them, each resolved once and checked as a
  // cached directory is on every use.
  struct Recent {
    std::string text;
    const CachedDirectory* directory = nullptr;
  };
  std::array<Recent, 4> recent_;
  size_t nextRecent_ = 0;
};

// Joins a host directory and a name.
std::string HostJoin(const std::string& directory, std::string_view name);
// Joins a canonical model directory ("C:\", "C:\DATA", "/srv") and a name.
std::string ModelJoin(const std::string& directory, std::string_view name);
// The same, appending to the directory in *path.
void AppendHostName(std::string* path, std::string_view name);
void AppendModelName(std::string* path, std::string_view name);

}  // namespace mivex
