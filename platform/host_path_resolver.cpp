/*
 * Turns a path with a drive letter or a leading "/" into the host's path, matching names without
 * regard to case where the exact name is missing. Resolve uses a result just remembered or calls
 * ResolveNow, which gets the directory from ResolveDirectoryChain and its cache, then the last
 * name from StatIn or from a batch looked up ahead. Directories on drives are opened through
 * driveRoots_, so that no link below the drive's root is followed. The program's own changes go
 * through NoteCreated and NoteRemoved, which update the name maps and drop lookups they outdate.
 */
#include "platform/host_path_resolver.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "app/text.h"
#include "platform/posix_file_system.h"

namespace mivex {

namespace {

// At this size ResolveDirectoryChain empties the whole cache instead of choosing entries to drop.
constexpr size_t kMaxCachedDirectories = 65536;
// Compared with the names counted over the maps together, not with those of one directory.
constexpr size_t kMaxMappedNames = 2'000'000;
// A cached directory turned out to be gone: the lookup is made again from the root.
constexpr ErrorCode kStale = -1;
// Open directories make a name's lookup one step instead of a walk from the root;
// each is checked against its path again after this long.
constexpr size_t kOpenDirectories = 4;
// Until then a kept descriptor answers for its path unchecked, so a directory replaced by another
// can go unnoticed for this long.
constexpr int64_t kRecheckMilliseconds = 100;
// Lookups made ahead are used once, and only this soon after they were made.
constexpr int64_t kPrefetchedMilliseconds = 100;
constexpr size_t kPrefetchBatch = 1024;
// Serves twice in TakePrefetched: as the batch size while the other tree's directory is unknown,
// and as the fewest remaining names worth a batch.
constexpr size_t kPrefetchMinimum = 32;

// A monotonic clock, so that setting the date neither ages nor renews a cached entry. Its coarse
// steps are small beside the ages of 100 ms compared here.
int64_t CoarseMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Tests for equality and not for order: a directory whose time was set back counts as changed too.
bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Splits the part after the root on "\" and "/", dropping empty and "." names and
// letting ".." climb, but never above the root.
std::vector<std::string_view> SplitComponents(std::string_view rest) {
  // The views point into rest, so its text must outlive them.
  std::vector<std::string_view> components;
  size_t start = 0;
  // Runs one past the end, which closes the last name as a separator would: "\A\.\B\..\C" gives A
  // and C.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
    std::string_view name = rest.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name == ".") continue;
    // Resolved on the text alone, before the disk is looked at: "A\.." is the root whether or not
    // A exists.
    if (name == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(name);
  }
  return components;
}

// Opens directory (below root, a drive's host directory) without following a link
// anywhere below root; root itself may be reached through links. -1 with errno set.
int OpenBeneath(const std::string& root, const std::string& directory) {
  int base = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0 || directory == root) return base;
  // Relative to the root, as RESOLVE_BENEATH refuses an absolute path: root "/mnt/c" and directory
  // "/mnt/c/a/b" give "a/b".
  std::string relative = directory.substr(root == "/" ? 1 : root.size() + 1);
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  int descriptor = static_cast<int>(syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how));
  if (descriptor < 0 && errno == ENOSYS) {
    // An older kernel: one component after another, none of them a link.
    descriptor = base;
    // The loop now owns the root's descriptor and closes each one after opening the next, so the
    // close of base below must not close it again.
    base = -1;
    for (std::string_view name : SplitComponents(relative)) {
      int next = openat(descriptor, std::string(name).c_str(),
                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int failure = errno;
      close(descriptor);
      descriptor = next;
      if (descriptor < 0) {
        errno = failure;
        break;
      }
    }
  }
  int failure = errno;
  if (base >= 0) close(base);
  // A link on the way gives ELOOP, reported as ENOTDIR because callers treat a link as no
  // directory. The error was saved first, since close may change errno.
  if (descriptor < 0) errno = failure == ELOOP ? ENOTDIR : failure;
  return descriptor;
}

}  // namespace

// Adds no second slash after the root: "/" and "a" give "/a", "/mnt/c" and "a" give "/mnt/c/a".
std::string HostJoin(const std::string& directory, std::string_view name) {
  std::string out = directory;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string ModelJoin(const std::string& directory, std::string_view name) {
  std::string out = directory;
  // The first character tells the style: "C:\DIR" goes on with "\", "/home" with "/". A root that
  // already ends in its separator gets no other.
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += out[0] == '/' ? '/' : '\\';
  out += name;
  return out;
}

// Accepts "C:" and "C:\" but not "C:/". The errors tell apart a malformed name, a letter without a
// mapping, and a mapped host directory that is missing or is no directory. *mapping is set on
// success alone and points into table_.
ErrorCode HostPathResolver::DriveDirectory(std::string_view drive, const DriveMapping** mapping) {
  bool wellFormed = (drive.size() == 2 || (drive.size() == 3 && drive[2] == '\\')) &&
                    drive[1] == ':' && IsDriveLetter(drive[0]);
  if (!wellFormed) return ERR_BAD_FILE_NAME_OR_NUMBER;
  const DriveMapping* found = table_.Find(drive[0]);
  if (found == nullptr) return ERR_DEVICE_UNAVAILABLE;
  struct stat status;
  if (stat(found->hostDirectory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return ERR_DISK_NOT_READY;
  }
  *mapping = found;
  return ERR_NONE;
}

// Returns the map of a directory's names, read again unless the directory's time, inode and device
// are those of the stored map. On failure the result is null and *directoryErrno says why. The
// pointer holds only until the maps change: NoteListing may clear them all.
HostPathResolver::NameMap* HostPathResolver::ValidNameMap(const std::string& directory,
                                                          int* directoryErrno) {
  struct stat status;
  int statError = DirectoryStatus(directory, &status);
  if (statError != 0 || !S_ISDIR(status.st_mode)) {
    *directoryErrno = statError != 0 ? statError : ENOTDIR;
    nameMaps_.erase(directory);
    return nullptr;
  }
  auto it = nameMaps_.find(directory);
  if (it != nameMaps_.end() && SameTime(it->second.modified, status.st_mtim) &&
      it->second.inode == status.st_ino && it->second.device == status.st_dev) {
    return &it->second;
  }
  DIR* stream = nullptr;
  int kept = DirectoryDescriptor(directory);
  // The kept descriptor is an O_PATH one, which cannot be read, so "." is opened through it for
  // reading. The stream owns the new descriptor and closedir closes it; the kept one stays open.
  int listing = kept < 0 ? -1 : openat(kept, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing >= 0) {
    stream = fdopendir(listing);
    if (stream == nullptr) close(listing);
  }
  if (stream == nullptr) {
    *directoryErrno = errno;
    if (it != nameMaps_.end()) nameMaps_.erase(it);
    return nullptr;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(stream);
  // The status dates from before the reading: if a name added meanwhile moved the directory's time
  // on, the next call finds the times different and reads again.
  NoteListing(directory, status, names);
  return &nameMaps_[directory];
}

void HostPathResolver::NoteListing(const std::string& directory, const struct stat& status,
                                   const std::vector<std::string>& names) {
  // Tested before the new names are added: with 1,999,900 counted and 200 to come, all the maps
  // are dropped and counting restarts at zero.
  if (mappedNames_ + names.size() > kMaxMappedNames) {
    nameMaps_.clear();
    mappedNames_ = 0;
  }
  auto old = nameMaps_.find(directory);
  if (old != nameMaps_.end()) {
    // The names of the map being replaced leave the count first: a directory going from 500 to 520
    // names adds 20, not 520.
    for (const auto& [upper, variants] : old->second.names) mappedNames_ -= variants.size();
  }
  NameMap& map = nameMaps_[directory];
  map.names.clear();
  map.modified = status.st_mtim;
  map.inode = status.st_ino;
  map.device = status.st_dev;
  for (const std::string& name : names) map.names[text::Upper(name)].push_back(name);
  // Sorted so that the first variant is the same at each reading, and because NoteCreated and
  // StillValid use binary searches. "readme" and "README" share a key, and "README" comes first.
  for (auto& [upper, variants] : map.names) std::sort(variants.begin(), variants.end());
  mappedNames_ += names.size();
}

// False has two meanings, told apart by *directoryErrno, which is written only when the directory
// could not be read. The caller must set it to 0 beforehand; if it is still 0, the name is missing
// in every case.
bool HostPathResolver::FindNoCase(const std::string& directory, const std::string& name,
                                  std::string* found, int* directoryErrno) {
  NameMap* map = ValidNameMap(directory, directoryErrno);
  if (map == nullptr) return false;
  auto it = map->names.find(text::Upper(name));
  if (it == map->names.end() || it->second.empty()) return false;
  *found = it->second.front();
  return true;
}

// Drops the lookups made ahead even when the directory has no map. Only the time is renewed, so a
// directory replaced by another still fails the inode and device test in ValidNameMap.
HostPathResolver::NameMap* HostPathResolver::MapAfterOwnChange(const std::string& directory,
                                                               const std::string& name) {
  ForgetPrefetched(directory, name);
  auto it = nameMaps_.find(directory);
  if (it == nameMaps_.end()) return nullptr;
  struct stat status;
  if (DirectoryStatus(directory, &status) != 0) {
    nameMaps_.erase(it);
    return nullptr;
  }
  // The change is ours, so the map stays valid at the directory's new time.
  it->second.modified = status.st_mtim;
  return &it->second;
}

void HostPathResolver::NoteCreated(const std::string& directory, const std::string& name) {
  NameMap* map = MapAfterOwnChange(directory, name);
  if (map == nullptr) return;
  auto& variants = map->names[text::Upper(name)];
  auto at = std::lower_bound(variants.begin(), variants.end(), name);
  // Creating over an existing name must neither list nor count it twice.
  if (at == variants.end() || *at != name) {
    variants.insert(at, name);
    ++mappedNames_;
  }
}

void HostPathResolver::NoteRemoved(const std::string& directory, const std::string& name) {
  NameMap* map = MapAfterOwnChange(directory, name);
  if (map == nullptr) return;
  auto variants = map->names.find(text::Upper(name));
  if (variants == map->names.end()) return;
  auto at = std::find(variants->second.begin(), variants->second.end(), name);
  // The key may stay with an empty list, which is why the searches test for empty as well as for a
  // missing key.
  if (at != variants->second.end()) {
    variants->second.erase(at);
    --mappedNames_;
  }
}

// False only if a stored map lacks the name in every case; without a map the answer is true. The
// map is not compared with the disk here.
bool HostPathResolver::MayHold(const std::string& directory, const std::string& name) const {
  auto map = nameMaps_.find(directory);
  if (map == nameMaps_.end()) return true;
  auto variants = map->second.names.find(text::Upper(name));
  return variants != map->second.names.end() && !variants->second.empty();
}

// The name maps stay, since ValidNameMap checks them against the directory at each use. The open
// descriptors must go, as they may belong to directories replaced since.
void HostPathResolver::ForgetDirectories() {
  directories_.clear();
  driveRoots_.clear();
  ForgetOpenDirectories();
}

void HostPathResolver::ForgetOpenDirectories() {
  for (OpenDirectory& open : open_) close(open.descriptor);
  open_.clear();
}

HostPathResolver::HostPathResolver(DriveTable table) : table_(std::move(table)) {}

HostPathResolver::~HostPathResolver() {
  ForgetOpenDirectories();
}

// Returns an O_PATH descriptor that the resolver owns: the caller must not close it or keep it,
// since later calls may push it out. The most recently used is kept in front: with A, B, C, D
// open, using C gives C, A, B, D, and a fifth directory then closes D. On failure -1, with errno
// from the opening.
int HostPathResolver::DirectoryDescriptor(const std::string& directory) {
  int64_t milliseconds = CoarseMilliseconds();
  auto it = std::find_if(open_.begin(), open_.end(),
                         [&](const OpenDirectory& open) { return open.host == directory; });
  if (it != open_.end() && milliseconds - it->checkedAt > kRecheckMilliseconds) {
    // Still the directory that the path names? It may have been replaced meanwhile.
    struct stat current;
    int again = OpenLinkFree(directory);
    // The old descriptor is still open here, so its inode number cannot have been given to a new
    // directory: equal numbers mean the same directory.
    bool same = again >= 0 && fstat(again, &current) == 0 && current.st_ino == it->inode &&
                current.st_dev == it->device;
    if (again >= 0) close(again);
    if (same) {
      it->checkedAt = milliseconds;
      std::rotate(open_.begin(), it, it + 1);  // most recently used first
      it = open_.begin();
    } else {
      close(it->descriptor);
      open_.erase(it);
      it = open_.end();
    }
  }
  if (it != open_.end() && it != open_.begin()) {
    std::rotate(open_.begin(), it, it + 1);
    it = open_.begin();
  }
  if (it == open_.end()) {
    int descriptor = OpenLinkFree(directory);
    struct stat opened;
    if (descriptor < 0 || fstat(descriptor, &opened) != 0) {
      int failure = errno;
      if (descriptor >= 0) close(descriptor);
      errno = failure;
      return -1;
    }
    if (open_.size() >= kOpenDirectories) {
      close(open_.back().descriptor);
      open_.pop_back();
    }
    open_.insert(open_.begin(),
                 {directory, descriptor, opened.st_dev, opened.st_ino, milliseconds});
    it = open_.begin();
  }
  return it->descriptor;
}

// A path missing from driveRoots_ is opened plainly, links included, so a directory on a drive
// must be entered there before it is first opened.
int HostPathResolver::OpenLinkFree(const std::string& directory) {
  auto root = driveRoots_.find(directory);
  if (root == driveRoots_.end()) return open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return OpenBeneath(root->second, directory);
}

bool HostPathResolver::BelowDrive(const std::string& directory) const {
  return driveRoots_.count(directory) != 0;
}

// Returns 0 or an errno value, not -1. A recently checked descriptor answers without a walk along
// the path; otherwise a drive's directory is reached through DirectoryDescriptor and any other by
// its path.
int HostPathResolver::DirectoryStatus(const std::string& directory, struct stat* status) {
  auto kept = std::find_if(open_.begin(), open_.end(),
                           [&](const OpenDirectory& open) { return open.host == directory; });
  if (kept != open_.end() && CoarseMilliseconds() - kept->checkedAt <= kRecheckMilliseconds) {
    if (fstat(kept->descriptor, status) != 0) return errno;
    // Removed meanwhile: as a lookup of its path would find.
    return status->st_nlink == 0 ? ENOENT : 0;
  }
  if (BelowDrive(directory)) {
    int descriptor = DirectoryDescriptor(directory);
    if (descriptor < 0) return errno;
    return fstat(descriptor, status) == 0 ? 0 : errno;
  }
  return stat(directory.c_str(), status) == 0 ? 0 : errno;
}

// Describes the entry itself: a link is reported as a link, not as its target. Returns 0 or an
// errno value.
int HostPathResolver::StatIn(const std::string& directory, const std::string& name,
                             struct stat* status) {
  int descriptor = DirectoryDescriptor(directory);
  if (descriptor < 0) {
    // Below a drive's root nothing is reached but through a directory opened link-free.
    if (BelowDrive(directory)) return errno;
    return lstat(HostJoin(directory, name).c_str(), status) == 0 ? 0 : errno;
  }
  return fstatat(descriptor, name.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

void HostPathResolver::NoteListedNames(const std::string& directory,
                                       const std::vector<std::string>& names) {
  listed_ = names;
  listedIndex_.clear();
  // A name listed twice keeps its first position, as emplace does not replace.
  for (size_t i = 0; i < listed_.size(); ++i) listedIndex_.emplace(listed_[i], i);
  listedDirectory_ = directory;
  partner_.clear();
  prefetched_.clear();
}

// Remembered results are all dropped, whatever their path, while a batch loses just the entry of
// this exact name. Without this a file just created could still be reported missing.
void HostPathResolver::ForgetPrefetched(const std::string& directory, const std::string& name) {
  for (Remembered& remembered : remembered_) remembered.valid = false;
  for (Prefetched& batch : prefetched_) {
    if (batch.directory != directory) continue;
    auto entry = batch.entries.find(name);
    if (entry == batch.entries.end()) continue;
    if (entry->second.error == ENOENT) --batch.missing;
    batch.entries.erase(entry);
  }
}

// Gives the numbers recorded at opening, without a new check; false when the directory is not
// among those kept open.
bool HostPathResolver::KeptIdentity(const std::string& directory, dev_t* device,
                                    ino_t* inode) const {
  for (const OpenDirectory& open : open_) {
    if (open.host != directory) continue;
    *device = open.device;
    *inode = open.inode;
    return true;
  }
  return false;
}

// Counts only the entries not yet taken from the batch. 0 can also mean that there is no fresh
// batch.
size_t HostPathResolver::MissingAhead(const std::string& directory) {
  Prefetched* batch = FreshBatch(directory, CoarseMilliseconds());
  return batch == nullptr ? 0 : batch->missing;
}

HostPathResolver::Prefetched* HostPathResolver::FreshBatch(const std::string& directory,
                                                           int64_t now) {
  for (Prefetched& batch : prefetched_) {
    if (batch.directory == directory && now - batch.takenAt <= kPrefetchedMilliseconds) {
      return &batch;
    }
  }
  return nullptr;
}

// results[i] belongs to listed_[begin + i], so listed_ must not have changed since the lookup. The
// first skip results are left out, having been handed to the caller already.
void HostPathResolver::StoreBatch(const std::string& directory, int64_t now, size_t begin,
                                  const std::vector<StatResult>& results, size_t skip) {
  auto batch = std::find_if(prefetched_.begin(), prefetched_.end(),
                            [&](const Prefetched& b) { return b.directory == directory; });
  if (batch == prefetched_.end()) {
    // Two batches suffice, one for each tree; a third directory pushes out the one in front.
    if (prefetched_.size() >= 2) prefetched_.erase(prefetched_.begin());
    prefetched_.push_back({directory, now, {}});
    batch = prefetched_.end() - 1;
  }
  batch->takenAt = now;
  batch->entries.clear();
  batch->missing = 0;
  for (size_t i = skip; i < results.size(); ++i) {
    if (batch->entries.emplace(listed_[begin + i], results[i]).second &&
        results[i].error == ENOENT) {
      ++batch->missing;
    }
  }
}

// True when *status and *error hold an answer, which may itself be ENOENT; false when the caller
// must look the name up. An entry is removed as it is taken, so a second question goes to the
// disk.
bool HostPathResolver::TakePrefetched(const std::string& directory, const std::string& name,
                                      struct stat* status, int* error) {
  int64_t now = CoarseMilliseconds();
  if (Prefetched* batch = FreshBatch(directory, now)) {
    auto entry = batch->entries.find(name);
    if (entry != batch->entries.end()) {
      *error = entry->second.error;
      *status = entry->second.status;
      if (*error == ENOENT) --batch->missing;
      batch->entries.erase(entry);
      return true;
    }
  }
  // A name of the latest listing: it and the names after it are looked up together,
  // here and in the directory of the other tree, the two side by side.
  auto position = listedIndex_.find(name);
  if (position == listedIndex_.end()) return false;
  if (directory != listedDirectory_) partner_ = directory;
  size_t begin = position->second;
  // Until the other tree's directory is known, only a few: the walk names it soon.
  size_t batch = partner_.empty() ? kPrefetchMinimum : kPrefetchBatch;
  size_t end = std::min(listed_.size(), begin + batch);
  // Near the end of a listing a batch is not worth its cost: of 3000 names with both directories
  // known, batches start at 0, 1024 and 2048, the last with 952 names.
  if (end - begin < kPrefetchMinimum) return false;
  int here = DirectoryDescriptor(directory);
  if (here < 0) return false;
  const std::string& other = directory == listedDirectory_ ? partner_ : listedDirectory_;
  int there = -1;
  if (!other.empty() && other != directory) {
    Prefetched* ahead = FreshBatch(other, now);
    // The other directory is looked up too unless its fresh batch reaches as far. With 100 names,
    // the listed directory first gets names 0 to 31; when the other tree asks for name 0, it gets
    // 0 to 99, and the listed one, lacking name 99, is renewed alongside. Opening this second
    // descriptor cannot close the first, which is in front.
    if (ahead == nullptr || ahead->entries.count(listed_[end - 1]) == 0) {
      there = DirectoryDescriptor(other);
    }
  }
  std::vector<StatResult> mine, theirs;
  if (there >= 0) {
    if (!helper_) helper_ = std::make_unique<StatHelper>();
    helper_->Start(there, listed_, begin, end, &theirs);
  }
  StatNames(here, listed_, begin, end, &mine);
  // The helper fills theirs, so it may be read only after this.
  if (there >= 0) helper_->Wait();
  std::string otherDirectory = other;  // StoreBatch may reorder the batches
  StoreBatch(directory, now, begin, mine, 1);
  if (there >= 0) StoreBatch(otherDirectory, now, begin, theirs, 0);
  *error = mine[0].error;
  *status = mine[0].status;
  return true;
}

// Checks just the steps where the name found differed in case from the one asked. Asked "Docs" and
// found "DOCS", the entry fails once "DOCS" is gone, another variant sorts first or "Docs" itself
// appears. Steps that matched exactly are not looked at here.
bool HostPathResolver::StillValid(const CachedDirectory& entry) {
  for (const CachedDirectory::Step& step : entry.inexact) {
    int ignored = 0;
    NameMap* map = ValidNameMap(step.parentHost, &ignored);
    if (map == nullptr) return false;
    auto it = map->names.find(text::Upper(step.asked));
    if (it == map->names.end() || it->second.empty() || it->second.front() != step.found) {
      return false;
    }
    // A name in the exact case given wins as soon as it appears.
    if (std::binary_search(it->second.begin(), it->second.end(), step.asked)) return false;
  }
  return true;
}

// Resolves one component after its parent, recursively up to the root, and caches each level under
// its key. *out points into directories_ and is good only until that cache changes. kStale means
// that a parent seems gone, and the caller should forget the caches and retry.
ErrorCode HostPathResolver::ResolveDirectoryChain(const std::string& key,
                                                  const std::string& rootHost,
                                                  const std::string& rootModel,
                                                  const std::vector<std::string_view>& components,
                                                  const CachedDirectory** out) {
  auto cached = directories_.find(key);
  if (cached != directories_.end()) {
    if (StillValid(cached->second)) {
      *out = &cached->second;
      return ERR_NONE;
    }
    directories_.erase(cached);
  }

  CachedDirectory result;
  if (components.empty()) {
    struct stat status;
    if (stat(rootHost.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return rootModel == "/" ? ERR_PATH_NOT_FOUND : ERR_DISK_NOT_READY;
    }
    result.host = rootHost;
    result.model = rootModel;
    if (rootModel != "/") driveRoots_[rootHost] = rootHost;
  } else {
    // The parent first, through the cache: a walk asks for siblings one after another.
    std::vector<std::string_view> parentComponents(components.begin(), components.end() - 1);
    // Cuts off the last name and its separator: "C:\A\B" becomes "C:\A".
    std::string parentKey = key.substr(0, key.size() - components.back().size() - 1);
    const CachedDirectory* cachedParent = nullptr;
    ErrorCode error =
        ResolveDirectoryChain(parentKey, rootHost, rootModel, parentComponents, &cachedParent);
    if (error != ERR_NONE) return error;
    const CachedDirectory parent = *cachedParent;
    std::string asked(components.back());
    std::string name = asked;
    std::string candidate = HostJoin(parent.host, name);
    // Below a drive's root a link is never followed: it is no directory.
    const bool onDrive = rootModel != "/";
    auto lookUp = [&](const std::string& entry, struct stat* status) {
      if (onDrive) return StatIn(parent.host, entry, status);
      return stat(HostJoin(parent.host, entry).c_str(), status) == 0 ? 0 : errno;
    };
    struct stat status;
    bool exact = true;
    if (int failure = lookUp(name, &status); failure != 0) {
      if (failure == ENOTDIR) return kStale;
      if (failure != ENOENT) return ErrorFromErrno(failure);
      int directoryErrno = 0;
      // The exact name was tried first, so other cases count only when it is missing. An
      // unreadable parent is told from a missing name by directoryErrno: if the parent itself is
      // gone, the chain is stale.
      if (!FindNoCase(parent.host, asked, &name, &directoryErrno)) {
        return directoryErrno == ENOENT || directoryErrno == ENOTDIR ? kStale : ERR_PATH_NOT_FOUND;
      }
      candidate = HostJoin(parent.host, name);
      if (lookUp(name, &status) != 0) return ERR_PATH_NOT_FOUND;
      exact = false;
    }
    if (!S_ISDIR(status.st_mode)) return ERR_PATH_NOT_FOUND;
    // Must precede the first opening of candidate, or OpenLinkFree would open it as an ordinary
    // path.
    if (onDrive) driveRoots_[candidate] = rootHost;
    // Starting from the parent brings along its inexact steps, so a change of case higher up also
    // invalidates this directory.
    result = parent;
    result.host = candidate;
    // Takes the name as found on disk: asked for "C:\docs", the model may read "C:\DOCS". Under
    // "/" the model is the host path itself.
    result.model = rootModel == "/" ? candidate : parent.model + "\\" + name;
    if (!exact) result.inexact.push_back({parent.host, asked, name});
  }
  if (directories_.size() >= kMaxCachedDirectories) {
    directories_.clear();
    driveRoots_.clear();
    // The clearing removed the entry just made for this directory, which is about to be returned
    // and opened.
    if (!result.host.empty() && rootModel != "/") driveRoots_[result.host] = rootHost;
  }
  CachedDirectory& stored = directories_[key];
  stored = std::move(result);
  *out = &stored;
  return ERR_NONE;
}

ErrorCode HostPathResolver::Resolve(std::string_view path, Lookup lookup, ResolvedPath* out,
                                    Freshness freshness) {
  if (freshness != Freshness::kMayBeAhead || lookup == Lookup::kDirectory) {
    return ResolveNow(path, lookup, out, freshness);
  }
  // Reading an entry's details is often followed at once by copying it.
  int64_t now = CoarseMilliseconds();
  for (Remembered& remembered : remembered_) {
    if (remembered.valid && remembered.path == path &&
        now - remembered.at <= kPrefetchedMilliseconds) {
      // Used once: the next question for this path is answered afresh.
      remembered.valid = false;
      *out = std::move(remembered.resolved);
      // What was remembered for one kind of lookup serves the other: a missing entry is an error
      // for kExisting but not for kParent.
      return out->exists || lookup == Lookup::kParent ? ERR_NONE : ERR_FILE_NOT_FOUND;
    }
  }
  ErrorCode error = ResolveNow(path, lookup, out, freshness);
  // A missing file is worth remembering too, as ResolveNow fills out before returning that error.
  if (error == ERR_NONE || error == ERR_FILE_NOT_FOUND) {
    Remembered& slot = remembered_[nextRemembered_];
    // The slots are filled in turn, so the one written longest ago is replaced.
    nextRemembered_ = (nextRemembered_ + 1) % remembered_.size();
    slot.valid = true;
    slot.path = path;
    slot.at = now;
    slot.resolved = *out;
  }
  return error;
}

ErrorCode HostPathResolver::ResolveNow(std::string_view path, Lookup lookup, ResolvedPath* out,
                                       Freshness freshness) {
  std::string rootHost;
  std::string rootModel;
  std::string_view rest;
  if (!path.empty() && path[0] == '/') {
    rootHost = "/";
    rootModel = "/";
    rest = path.substr(1);
  } else if (path.size() >= 2 && path[1] == ':') {
    if (!IsDriveLetter(path[0])) return ERR_BAD_FILE_NAME;
    const DriveMapping* drive = table_.Find(path[0]);
    if (drive == nullptr) return ERR_DEVICE_UNAVAILABLE;
    rootHost = drive->hostDirectory;
    // The letter is the mapping's, not the one typed. The rest is taken from the drive's root, so
    // "C:A" means the same as "C:\A".
    rootModel = std::string(1, drive->letter) + ":";
    rest = path.substr(2);
  } else {
    return ERR_BAD_FILE_NAME;
  }
  std::vector<std::string_view> components = SplitComponents(rest);

  *out = ResolvedPath();
  // A root has no last name to split off, so it counts as a directory whatever the lookup;
  // pop_back below thus never meets an empty list.
  bool wholeIsDirectory = lookup == Lookup::kDirectory || components.empty();
  std::vector<std::string_view> directoryComponents = components;
  if (!wholeIsDirectory) directoryComponents.pop_back();

  std::string key = rootModel;
  for (std::string_view name : directoryComponents) {
    // The key separates names with "\" under "/" too, so "/home/a" has the key "/\home\a", which
    // ResolveDirectoryChain can cut the same way.
    key += '\\';
    key += name;
  }

  // The second attempt starts afresh: a cached directory may have gone meanwhile.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) ForgetDirectories();
    const CachedDirectory* cached = nullptr;
    ErrorCode error = ResolveDirectoryChain(key, rootHost, rootModel, directoryComponents, &cached);
    if (error == kStale) {
      if (attempt == 0) continue;
      return ERR_PATH_NOT_FOUND;
    }
    if (error != ERR_NONE) return error;
    const CachedDirectory& directory = *cached;
    std::string model = directory.model;
    // A bare "C:" becomes "C:\", the form in which a drive's root is reported.
    if (model.size() == 2 && model[1] == ':') model += '\\';

    if (wholeIsDirectory) {
      // The cached entry may name a directory removed since, so it is checked before being
      // returned.
      if (DirectoryStatus(directory.host, &out->status) != 0 || !S_ISDIR(out->status.st_mode)) {
        if (attempt == 0) continue;
        return ERR_PATH_NOT_FOUND;
      }
      out->host = directory.host;
      out->model = model;
      out->exists = true;
      out->isRoot = directoryComponents.empty();
      // "/mnt/c/docs" splits into "/mnt/c" and "docs", "/docs" into "/" and "docs"; for "/" the
      // name is empty.
      size_t slash = directory.host.rfind('/');
      out->parentHost = slash == 0 ? "/" : directory.host.substr(0, slash);
      out->name = directory.host.substr(slash + 1);
      out->asked = components.empty() ? std::string() : std::string(components.back());
      return ERR_NONE;
    }

    std::string name(components.back());
    std::string host = HostJoin(directory.host, name);
    int failure = 0;
    if (freshness != Freshness::kMayBeAhead ||
        !TakePrefetched(directory.host, name, &out->status, &failure)) {
      failure = StatIn(directory.host, name, &out->status);
    }
    bool exists = failure == 0;
    if (!exists) {
      if (failure == ENOTDIR) {
        if (attempt == 0) continue;
        return ERR_PATH_NOT_FOUND;
      }
      if (failure != ENOENT) return ErrorFromErrno(failure);
      // ENOENT can mean a missing name or a directory that has gone. FindNoCase reads the
      // directory to decide, and only the second case leads to a fresh attempt.
      int directoryErrno = 0;
      std::string found;
      if (FindNoCase(directory.host, name, &found, &directoryErrno)) {
        std::string foundHost = HostJoin(directory.host, found);
        // The map knows names only, so the status must come from the disk. If the entry has
        // vanished meanwhile, the name stays as asked and counts as missing.
        if (StatIn(directory.host, found, &out->status) == 0) {
          exists = true;
          name = found;
          host = foundHost;
        }
      } else if (directoryErrno == ENOENT || directoryErrno == ENOTDIR) {
        if (attempt == 0) continue;
        return ERR_PATH_NOT_FOUND;
      }
    }
    // Filled for a missing entry too, with the name as asked, so that a kParent caller learns
    // where it would be.
    out->host = host;
    out->parentHost = directory.host;
    out->name = name;
    out->asked = std::string(components.back());
    out->model = ModelJoin(model, name);
    out->exists = exists;
    return exists || lookup != Lookup::kExisting ? ERR_NONE : ERR_FILE_NOT_FOUND;
  }
  return ERR_PATH_NOT_FOUND;
}

}  // namespace mivex
