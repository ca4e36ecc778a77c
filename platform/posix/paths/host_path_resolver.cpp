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

std::optional<ErrorCode> HostPathResolver::ResolveDirectoryChain(
    const std::string& key, const std::string& rootHost, const std::string& rootModel,
    const std::vector<std::string_view>& components, const CachedDirectory** out) {
  // The key of the chain's first `depth` directories ends at keyEnds[depth].
  std::vector<size_t> keyEnds(components.size() + 1);
  keyEnds[0] = rootModel.size();
  for (size_t i = 0; i < components.size(); ++i) {
    keyEnds[i + 1] = keyEnds[i] + 1 + components[i].size();
  }
  // The deepest directory of the chain that is known and still valid: a walk asks for
  // siblings one after another, so it is mostly the directory itself or its parent.
  // Looked for and then made one level after another, never by recursion, so that no
  // depth of path or tree can exhaust the stack.
  size_t depth = components.size() + 1;  // none known
  CachedDirectory current;
  std::string prefix;
  for (size_t level = components.size() + 1; level-- > 0;) {
    prefix.assign(key, 0, keyEnds[level]);
    auto cached = directories_.find(prefix);
    if (cached == directories_.end()) continue;
    if (!StillValid(cached->second)) {
      EraseDirectory(cached);
      continue;
    }
    if (level == components.size()) {
      *out = &cached->second;
      return ERR_NONE;
    }
    current = cached->second;
    depth = level;
    break;
  }
  const bool onDrive = rootModel != "/";
  if (depth > components.size()) {
    struct stat status;
    if (StatHostPath(rootHost, &status) != 0 || !S_ISDIR(status.st_mode)) {
      return rootModel == "/" ? ERR_PATH_NOT_FOUND : ERR_DISK_NOT_READY;
    }
    current.host = rootHost;
    current.model = rootModel;
    current.inexact.clear();
    if (onDrive) handles_.NoteBelowDrive(rootHost, rootHost);
    depth = 0;
    Store(key.substr(0, keyEnds[0]), current, rootHost, onDrive);
  }
  for (size_t level = depth; level < components.size(); ++level) {
    std::string asked(components[level]);
    std::string name = asked;
    // Below a drive's root a link is never followed: it is no directory.
    auto lookUp = [&](const std::string& entry, struct stat* status) {
      if (onDrive) return StatIn(current.host, entry, status);
      return StatHostPath(HostJoin(current.host, entry), status);
    };
    struct stat status;
    bool exact = true;
    if (int failure = lookUp(name, &status); failure != 0) {
      if (failure == ENOTDIR) return std::nullopt;
      if (failure != ENOENT) return ErrorFromErrno(failure);
      int directoryErrno = 0;
      if (!nameMaps_.Find(current.host, asked, &name, &directoryErrno)) {
        if (directoryErrno == ENOENT || directoryErrno == ENOTDIR) return std::nullopt;
        return ERR_PATH_NOT_FOUND;
      }
      if (lookUp(name, &status) != 0) return ERR_PATH_NOT_FOUND;
      exact = false;
    }
    if (!S_ISDIR(status.st_mode)) return ERR_PATH_NOT_FOUND;
    std::string parentHost = current.host;
    AppendHostName(&current.host, name);
    if (onDrive) handles_.NoteBelowDrive(current.host, rootHost);
    if (onDrive) {
      current.model += '\\';
      current.model += name;
    } else {
      current.model = current.host;
    }
    if (!exact) current.inexact.push_back({std::move(parentHost), asked, name});
    Store(key.substr(0, keyEnds[level + 1]), current, rootHost, onDrive);
  }
  *out = &directories_.at(key);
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

ErrorCode HostPathResolver::ResolveNow(std::string_view path, Lookup lookup, ResolvedPath* out,
                                       Freshness freshness) {
  // The last name and the text before it (by hand: find_last_of searches its set once
  // for every character).
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/') --cut;
  const std::string_view directoryText = path.substr(0, cut);
  const std::string_view lastName = path.substr(cut);
  const bool plainName = lookup != Lookup::kDirectory && cut > 0 && !lastName.empty() &&
                         lastName != "." && lastName != "..";

  // A name in a directory that a lookup a moment ago resolved under the same text: that
  // directory serves again, checked as a cached directory is.
  int firstAttempt = 0;
  if (plainName) {
    const CachedDirectory* recent = RecentDirectory(directoryText);
    if (recent != nullptr && StillValid(*recent)) {
      out->Clear();
      bool stale = false;
      ErrorCode error = ResolveName(*recent, lastName, lookup, freshness, out, &stale);
      if (!stale) return error;
      firstAttempt = 1;  // it has gone meanwhile: the lookup starts afresh from the root
    }
  }

  std::string rootHost;
  std::string rootModel;
  std::string_view rest;
  if (!path.empty() && path[0] == '/') {
    // One character each, assigned as such: GCC 12 at -O3 takes a literal for an overlap.
    rootHost.assign(1, '/');
    rootModel.assign(1, '/');
    rest = path.substr(1);
  } else if (path.size() >= 2 && path[1] == ':') {
    if (!IsDriveLetter(path[0])) return ERR_BAD_FILE_NAME;
    const DriveMapping* drive = table_.Find(path[0]);
    if (drive == nullptr) return ERR_DEVICE_UNAVAILABLE;
    rootHost = drive->hostDirectory;
    rootModel = {drive->letter, ':'};
    rest = path.substr(2);
  } else {
    return ERR_BAD_FILE_NAME;
  }
  std::vector<std::string_view> components = SplitComponents(rest);
  // A path that the host could not name in one piece is too long (64), however deep
  // a tree the walk went down to reach it.
  size_t hostLength = rootHost.size();
  for (std::string_view name : components) {
    if (name.size() > NAME_MAX) return ERR_BAD_FILE_NAME;
    hostLength += 1 + name.size();
  }
  if (hostLength >= PATH_MAX) return ERR_BAD_FILE_NAME;

  out->Clear();
  bool wholeIsDirectory = lookup == Lookup::kDirectory || components.empty();
  std::vector<std::string_view> directoryComponents = components;
  if (!wholeIsDirectory) directoryComponents.pop_back();

  std::string key = rootModel;
  for (std::string_view name : directoryComponents) {
    key += '\\';
    key += name;
  }

  // The second attempt starts afresh: a cached directory may have gone meanwhile.
  for (int attempt = firstAttempt; attempt < 2; ++attempt) {
    if (attempt == 1) ForgetDirectories();
    const CachedDirectory* cached = nullptr;
    const std::optional<ErrorCode> chain =
        ResolveDirectoryChain(key, rootHost, rootModel, directoryComponents, &cached);
    if (!chain) {
      if (attempt == 0) continue;
      return ERR_PATH_NOT_FOUND;
    }
    if (*chain != ERR_NONE) return *chain;
    if (plainName) NoteRecentDirectory(directoryText, cached);
    const CachedDirectory& directory = *cached;

    if (wholeIsDirectory) {
      if (handles_.Status(directory.host, &out->status) != 0 || !S_ISDIR(out->status.st_mode)) {
        if (attempt == 0) continue;
        return ERR_PATH_NOT_FOUND;
      }
      out->host = directory.host;
      out->model = directory.model;
      if (out->model.size() == 2 && out->model[1] == ':') out->model += '\\';
      out->exists = true;
      out->isRoot = directoryComponents.empty();
      size_t slash = directory.host.rfind('/');
      out->parentHost = slash == 0 ? "/" : directory.host.substr(0, slash);
      out->name = directory.host.substr(slash + 1);
      out->asked = components.empty() ? std::string() : std::string(components.back());
      return ERR_NONE;
    }

    bool stale = false;
    const ErrorCode error =
        ResolveName(directory, components.back(), lookup, freshness, out, &stale);
    if (!stale) return error;
    if (attempt == 1) return ERR_PATH_NOT_FOUND;
  }
  return ERR_PATH_NOT_FOUND;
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
