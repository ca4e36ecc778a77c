#include "platform/posix/paths/host_path_resolver.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "platform/posix/errno_table.h"
#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

constexpr size_t kMaxCachedDirectories = 65536;
// A lookup made for reading details is used once more, and only this soon after.
constexpr int64_t kRememberedMilliseconds = 100;

int64_t CoarseMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits the part after the root on "\" and "/", dropping empty and "." names and
// letting ".." climb, but never above the root.
std::vector<std::string_view> SplitComponents(std::string_view rest) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
    std::string_view name = rest.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(name);
  }
  return components;
}

}  // namespace

void AppendHostName(std::string* path, std::string_view name) {
  if (path->empty() || path->back() != '/') *path += '/';
  *path += name;
}

void AppendModelName(std::string* path, std::string_view name) {
  if (path->empty() || (path->back() != '\\' && path->back() != '/')) {
    *path += !path->empty() && path->front() == '/' ? '/' : '\\';
  }
  *path += name;
}

std::string HostJoin(const std::string& directory, std::string_view name) {
  std::string out = directory;
  AppendHostName(&out, name);
  return out;
}

std::string ModelJoin(const std::string& directory, std::string_view name) {
  std::string out = directory;
  AppendModelName(&out, name);
  return out;
}

void ResolvedPath::Clear() {
  host.clear();
  parentHost.clear();
  name.clear();
  asked.clear();
  model.clear();
  exists = false;
  isRoot = false;
  status = {};
}

ErrorCode HostPathResolver::DriveDirectory(std::string_view drive, const DriveMapping** mapping) {
  bool wellFormed = (drive.size() == 2 || (drive.size() == 3 && drive[2] == '\\')) &&
                    drive[1] == ':' && IsDriveLetter(drive[0]);
  if (!wellFormed) return ERR_BAD_FILE_NAME_OR_NUMBER;
  const DriveMapping* found = table_.Find(drive[0]);
  if (found == nullptr) return ERR_DEVICE_UNAVAILABLE;
  struct stat status;
  if (StatHostPath(found->hostDirectory, &status) != 0 || !S_ISDIR(status.st_mode)) {
    return ERR_DISK_NOT_READY;
  }
  *mapping = found;
  return ERR_NONE;
}

void HostPathResolver::NoteCreated(const std::string& directory, const std::string& name) {
  ForgetPrefetched(directory, name);
  nameMaps_.NoteCreated(directory, name);
}

void HostPathResolver::NoteRemoved(const std::string& directory, const std::string& name) {
  ForgetPrefetched(directory, name);
  nameMaps_.NoteRemoved(directory, name);
}

void HostPathResolver::ForgetPrefetched(const std::string& directory, const std::string& name) {
  for (Remembered& remembered : remembered_) remembered.valid = false;
  lookAhead_.Forget(directory, name);
}

void HostPathResolver::ForgetDirectories() {
  ClearDirectories();
  handles_.ForgetDriveDirectories();
  handles_.ForgetOpen();
}

const HostPathResolver::CachedDirectory* HostPathResolver::RecentDirectory(
    std::string_view text) const {
  for (const Recent& recent : recent_) {
    if (recent.directory != nullptr && recent.text == text) return recent.directory;
  }
  return nullptr;
}

void HostPathResolver::NoteRecentDirectory(std::string_view text,
                                           const CachedDirectory* directory) {
  for (Recent& recent : recent_) {
    if (recent.directory != nullptr && recent.text == text) {
      recent.directory = directory;
      return;
    }
  }
  Recent& slot = recent_[nextRecent_];
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  slot.text.assign(text);
  slot.directory = directory;
}

void HostPathResolver::EraseDirectory(
    std::unordered_map<std::string, CachedDirectory>::iterator entry) {
  for (Recent& recent : recent_) {
    if (recent.directory == &entry->second) recent.directory = nullptr;
  }
  directories_.erase(entry);
}

void HostPathResolver::ClearDirectories() {
  for (Recent& recent : recent_) recent.directory = nullptr;
  directories_.clear();
}

HostPathResolver::HostPathResolver(DriveTable table, std::function<int64_t()> clock)
    : clock_(clock ? std::move(clock) : std::function<int64_t()>(CoarseMilliseconds)),
      handles_(clock_),
      nameMaps_(handles_),
      lookAhead_(handles_, clock_),
      table_(std::move(table)) {}

HostPathResolver::~HostPathResolver() = default;

int HostPathResolver::StatIn(const std::string& directory, const std::string& name,
                             struct stat* status) {
  const SharedFd descriptor = DirectoryDescriptor(directory);
  if (!descriptor) {
    // Below a drive's root nothing is reached but through a directory opened link-free.
    if (BelowDrive(directory)) return errno;
    return LstatHostPath(HostJoin(directory, name), status);
  }
  return fstatat(descriptor.get(), name.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool HostPathResolver::StillValid(const CachedDirectory& entry) {
  for (const CachedDirectory::Step& step : entry.inexact) {
    int ignored = 0;
    const std::vector<std::string>* variants =
        nameMaps_.Variants(step.parentHost, step.asked, &ignored);
    if (variants == nullptr || variants->front() != step.found) return false;
    // A name in the exact case given wins as soon as it appears.
    if (std::binary_search(variants->begin(), variants->end(), step.asked)) return false;
  }
  return true;
}

std::optional<ErrorCode> HostPathResolver::ResolveDirectoryChain(const ParsedPath& path,
                                                                 const CachedDirectory** out) {
  const size_t depthWanted = path.directoryDepth;
  // The key of the chain's first `depth` directories ends at keyEnds[depth].
  std::vector<size_t> keyEnds(depthWanted + 1);
  keyEnds[0] = path.rootModel.size();
  for (size_t i = 0; i < depthWanted; ++i) {
    keyEnds[i + 1] = keyEnds[i] + 1 + path.components[i].size();
  }
  // Made one level after another, never by recursion, so that no depth of path or
  // tree can exhaust the stack.
  size_t depth = 0;
  CachedDirectory current;
  if (const CachedDirectory* known = DeepestKnown(path, keyEnds, &depth)) {
    if (depth == depthWanted) {
      *out = known;
      return ERR_NONE;
    }
    current = *known;
  } else {
    if (ErrorCode error = StartAtRoot(path, &current); error != ERR_NONE) return error;
    Store(path.key.substr(0, keyEnds[0]), current, path.rootHost, path.onDrive());
  }
  for (size_t level = depth; level < depthWanted; ++level) {
    const std::optional<ErrorCode> step = StepDown(path, level, &current);
    if (!step || *step != ERR_NONE) return step;
    Store(path.key.substr(0, keyEnds[level + 1]), current, path.rootHost, path.onDrive());
  }
  *out = &directories_.at(path.key);
  return ERR_NONE;
}

const HostPathResolver::CachedDirectory* HostPathResolver::DeepestKnown(
    const ParsedPath& path, const std::vector<size_t>& keyEnds, size_t* depth) {
  // A walk asks for siblings one after another, so it is mostly the directory itself
  // or its parent.
  std::string prefix;
  for (size_t level = keyEnds.size(); level-- > 0;) {
    prefix.assign(path.key, 0, keyEnds[level]);
    auto cached = directories_.find(prefix);
    if (cached == directories_.end()) continue;
    if (!StillValid(cached->second)) {
      EraseDirectory(cached);
      continue;
    }
    *depth = level;
    return &cached->second;
  }
  return nullptr;
}

ErrorCode HostPathResolver::StartAtRoot(const ParsedPath& path, CachedDirectory* root) {
  struct stat status;
  if (StatHostPath(path.rootHost, &status) != 0 || !S_ISDIR(status.st_mode)) {
    return path.onDrive() ? ERR_DISK_NOT_READY : ERR_PATH_NOT_FOUND;
  }
  root->host = path.rootHost;
  root->model = path.rootModel;
  root->inexact.clear();
  if (path.onDrive()) handles_.NoteBelowDrive(path.rootHost, path.rootHost);
  return ERR_NONE;
}

std::optional<ErrorCode> HostPathResolver::StepDown(const ParsedPath& path, size_t level,
                                                    CachedDirectory* current) {
  const bool onDrive = path.onDrive();
  std::string asked(path.components[level]);
  std::string name = asked;
  // Below a drive's root a link is never followed: it is no directory.
  auto lookUp = [&](const std::string& entry, struct stat* status) {
    if (onDrive) return StatIn(current->host, entry, status);
    return StatHostPath(HostJoin(current->host, entry), status);
  };
  struct stat status;
  bool exact = true;
  if (int failure = lookUp(name, &status); failure != 0) {
    if (failure == ENOTDIR) return std::nullopt;
    if (failure != ENOENT) return ErrorFromErrno(failure);
    int directoryErrno = 0;
    if (!nameMaps_.Find(current->host, asked, &name, &directoryErrno)) {
      if (directoryErrno == ENOENT || directoryErrno == ENOTDIR) return std::nullopt;
      return ERR_PATH_NOT_FOUND;
    }
    if (lookUp(name, &status) != 0) return ERR_PATH_NOT_FOUND;
    exact = false;
  }
  if (!S_ISDIR(status.st_mode)) return ERR_PATH_NOT_FOUND;
  std::string parentHost = current->host;
  AppendHostName(&current->host, name);
  if (onDrive) {
    handles_.NoteBelowDrive(current->host, path.rootHost);
    current->model += '\\';
    current->model += name;
  } else {
    current->model = current->host;
  }
  if (!exact) current->inexact.push_back({std::move(parentHost), std::move(asked), name});
  return ERR_NONE;
}

void HostPathResolver::Store(const std::string& key, const CachedDirectory& directory,
                             const std::string& rootHost, bool onDrive) {
  if (directories_.size() >= kMaxCachedDirectories) {
    ClearDirectories();
    handles_.ForgetDriveDirectories();
    if (onDrive) handles_.NoteBelowDrive(directory.host, rootHost);
  }
  directories_[key] = directory;
}

ErrorCode HostPathResolver::Resolve(std::string_view path, Lookup lookup, ResolvedPath* out,
                                    Freshness freshness) {
  if (freshness != Freshness::kMayBeAhead || lookup == Lookup::kDirectory) {
    return ResolveNow(path, lookup, out, freshness);
  }
  Remembered* slot = nullptr;
  ErrorCode error = ResolveRemembered(path, lookup, &slot);
  // A slot no longer remembered is not read again: its texts can change hands.
  if (slot->valid) {
    *out = slot->resolved;
  } else {
    *out = std::move(slot->resolved);
  }
  return error;
}

ErrorCode HostPathResolver::ResolveDetails(std::string_view path, const ResolvedPath** out) {
  Remembered* slot = nullptr;
  ErrorCode error = ResolveRemembered(path, Lookup::kExisting, &slot);
  *out = &slot->resolved;
  return error;
}

ErrorCode HostPathResolver::ResolveRemembered(std::string_view path, Lookup lookup,
                                              Remembered** slot) {
  // Reading an entry's details is often followed at once by copying it.
  int64_t now = clock_();
  for (Remembered& remembered : remembered_) {
    if (remembered.valid && remembered.path == path &&
        now - remembered.at <= kRememberedMilliseconds) {
      remembered.valid = false;
      *slot = &remembered;
      return remembered.resolved.exists || lookup == Lookup::kParent ? ERR_NONE
                                                                     : ERR_FILE_NOT_FOUND;
    }
  }
  // Made straight into the slot that remembers it, so that nothing is copied.
  Remembered& next = remembered_[nextRemembered_];
  next.valid = false;
  *slot = &next;
  ErrorCode error = ResolveNow(path, lookup, &next.resolved, Freshness::kMayBeAhead);
  if (error == ERR_NONE || error == ERR_FILE_NOT_FOUND) {
    nextRemembered_ = (nextRemembered_ + 1) % remembered_.size();
    next.valid = true;
    next.path.assign(path);
    next.at = now;
  }
  return error;
}

HostPathResolver::LastName HostPathResolver::SplitLastName(std::string_view path, Lookup lookup) {
  // By hand: find_last_of searches its set once for every character.
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/') --cut;
  LastName last;
  last.directoryText = path.substr(0, cut);
  last.name = path.substr(cut);
  last.plain = lookup != Lookup::kDirectory && cut > 0 && !last.name.empty() && last.name != "." &&
               last.name != "..";
  return last;
}

ErrorCode HostPathResolver::ParseRoot(std::string_view path, ParsedPath* out,
                                      std::string_view* rest) const {
  if (!path.empty() && path[0] == '/') {
    // One character each, assigned as such: GCC 12 at -O3 takes a literal for an overlap.
    out->rootHost.assign(1, '/');
    out->rootModel.assign(1, '/');
    *rest = path.substr(1);
    return ERR_NONE;
  } else if (path.size() >= 2 && path[1] == ':') {
    if (!IsDriveLetter(path[0])) return ERR_BAD_FILE_NAME;
    const DriveMapping* drive = table_.Find(path[0]);
    if (drive == nullptr) return ERR_DEVICE_UNAVAILABLE;
    out->rootHost = drive->hostDirectory;
    out->rootModel = {drive->letter, ':'};
    *rest = path.substr(2);
    return ERR_NONE;
  }
  return ERR_BAD_FILE_NAME;
}

ErrorCode HostPathResolver::ParsePath(std::string_view path, Lookup lookup, ParsedPath* out) const {
  std::string_view rest;
  if (ErrorCode error = ParseRoot(path, out, &rest); error != ERR_NONE) return error;
  out->components = SplitComponents(rest);
  // A path that the host could not name in one piece is too long (64), however deep
  // a tree the walk went down to reach it.
  size_t hostLength = out->rootHost.size();
  for (std::string_view name : out->components) {
    if (name.size() > NAME_MAX) return ERR_BAD_FILE_NAME;
    hostLength += 1 + name.size();
  }
  if (hostLength >= PATH_MAX) return ERR_BAD_FILE_NAME;

  out->wholeIsDirectory = lookup == Lookup::kDirectory || out->components.empty();
  out->directoryDepth = out->components.size() - (out->wholeIsDirectory ? 0 : 1);
  out->key = out->rootModel;
  for (size_t i = 0; i < out->directoryDepth; ++i) {
    out->key += '\\';
    out->key += out->components[i];
  }
  return ERR_NONE;
}

HostPathResolver::FastPath HostPathResolver::ResolveInRecent(const LastName& last, Lookup lookup,
                                                             Freshness freshness, ResolvedPath* out,
                                                             ErrorCode* error) {
  const CachedDirectory* recent = RecentDirectory(last.directoryText);
  // Checked as a cached directory is on every use.
  if (recent == nullptr || !StillValid(*recent)) return FastPath::kMissed;
  out->Clear();
  bool stale = false;
  *error = ResolveName(*recent, last.name, lookup, freshness, out, &stale);
  return stale ? FastPath::kGone : FastPath::kAnswered;
}

void HostPathResolver::DescribeDirectory(const CachedDirectory& directory, const ParsedPath& path,
                                         ResolvedPath* out, bool* stale) {
  if (handles_.Status(directory.host, &out->status) != 0 || !S_ISDIR(out->status.st_mode)) {
    *stale = true;
    return;
  }
  out->host = directory.host;
  out->model = directory.model;
  if (out->model.size() == 2 && out->model[1] == ':') out->model += '\\';
  out->exists = true;
  out->isRoot = path.directoryDepth == 0;
  size_t slash = directory.host.rfind('/');
  out->parentHost = slash == 0 ? "/" : directory.host.substr(0, slash);
  out->name = directory.host.substr(slash + 1);
  out->asked = path.components.empty() ? std::string() : std::string(path.components.back());
}

ErrorCode HostPathResolver::ResolveThroughChain(const ParsedPath& path, const LastName& last,
                                                Lookup lookup, Freshness freshness,
                                                FastPath fastPath, ResolvedPath* out) {
  for (int attempt = fastPath == FastPath::kGone ? 1 : 0; attempt < 2; ++attempt) {
    // The second attempt starts afresh: a cached directory may have gone meanwhile.
    if (attempt == 1) ForgetDirectories();
    const CachedDirectory* directory = nullptr;
    const std::optional<ErrorCode> chain = ResolveDirectoryChain(path, &directory);
    if (!chain) continue;
    if (*chain != ERR_NONE) return *chain;
    bool stale = false;
    ErrorCode error = ERR_NONE;
    if (last.plain) NoteRecentDirectory(last.directoryText, directory);
    if (path.wholeIsDirectory) {
      DescribeDirectory(*directory, path, out, &stale);
    } else {
      error = ResolveName(*directory, path.components.back(), lookup, freshness, out, &stale);
    }
    if (!stale) return error;
  }
  return ERR_PATH_NOT_FOUND;
}

ErrorCode HostPathResolver::ResolveNow(std::string_view path, Lookup lookup, ResolvedPath* out,
                                       Freshness freshness) {
  const LastName last = SplitLastName(path, lookup);
  FastPath fastPath = FastPath::kMissed;
  if (last.plain) {
    ErrorCode error = ERR_NONE;
    fastPath = ResolveInRecent(last, lookup, freshness, out, &error);
    if (fastPath == FastPath::kAnswered) return error;
  }
  ParsedPath parsed;
  if (ErrorCode error = ParsePath(path, lookup, &parsed); error != ERR_NONE) return error;
  out->Clear();
  return ResolveThroughChain(parsed, last, lookup, freshness, fastPath, out);
}

ErrorCode HostPathResolver::ResolveName(const CachedDirectory& directory, std::string_view asked,
                                        Lookup lookup, Freshness freshness, ResolvedPath* out,
                                        bool* stale) {
  std::string& name = out->name;
  name.assign(asked);
  int failure = 0;
  if (freshness != Freshness::kMayBeAhead ||
      !lookAhead_.Take(directory.host, name, &out->status, &failure)) {
    failure = StatIn(directory.host, name, &out->status);
  }
  bool exists = failure == 0;
  if (!exists) {
    if (failure == ENOTDIR) {
      *stale = true;
      return ERR_PATH_NOT_FOUND;
    }
    if (failure != ENOENT) return ErrorFromErrno(failure);
    int directoryErrno = 0;
    std::string found;
    if (nameMaps_.Find(directory.host, name, &found, &directoryErrno)) {
      if (StatIn(directory.host, found, &out->status) == 0) {
        exists = true;
        name = found;
      }
    } else if (directoryErrno == ENOENT || directoryErrno == ENOTDIR) {
      *stale = true;
      return ERR_PATH_NOT_FOUND;
    }
  }
  out->host = directory.host;
  AppendHostName(&out->host, name);
  out->parentHost = directory.host;
  out->asked.assign(asked);
  out->model = directory.model;
  AppendModelName(&out->model, name);
  out->exists = exists;
  return exists || lookup != Lookup::kExisting ? ERR_NONE : ERR_FILE_NOT_FOUND;
}

}  // namespace mivex
