/*
 * Finds the real spellings of a name in a directory with letter case ignored, from one map per
 * directory of upper-case names to sorted spellings. Find goes through Variants to Valid, which
 * reads the directory again when its time, inode or device differs from the map's. NoteCreated and
 * NoteRemoved correct a map in place and must follow the change on disk, since AfterOwnChange
 * adopts the directory's new time. mappedNames_ counts the names over all maps, so whatever adds
 * or drops names must adjust it.
 */
#include "platform/posix/paths/name_maps.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.h"

namespace mivex {

namespace {

constexpr size_t kMaxMappedNames = 2'000'000;
// A walk uses a directory of each tree and, for names found in another letter case,
// their parents: a few more than that is plenty.
constexpr size_t kKeptMaps = 16;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// The pointer returned leads into maps_ and is good only until that map is dropped, which a later
// call for another directory can cause.
NameMaps::NameMap* NameMaps::Valid(const std::string& directory, int* directoryErrno) {
  struct stat status;
  int statError = handles_.Status(directory, &status);
  if (statError != 0 || !S_ISDIR(status.st_mode)) {
    *directoryErrno = statError != 0 ? statError : ENOTDIR;
    Drop(maps_.find(directory));
    return nullptr;
  }
  auto it = maps_.find(directory);
  // Inode and device are compared too, as another directory moved to this path could carry the
  // same time.
  if (it != maps_.end() && SameTime(it->second.modified, status.st_mtim) &&
      it->second.inode == status.st_ino && it->second.device == status.st_dev) {
    it->second.lastUse = ++uses_;
    return &it->second;
  }
  DIR* stream = nullptr;
  const SharedFd kept = handles_.Descriptor(directory);
  // Opening "." afresh gives the listing a read offset of its own, so reading it does not move the
  // kept descriptor's.
  UniqueFd listing(kept ? openat(kept.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  if (listing) {
    stream = fdopendir(listing.get());
    // The stream owns the descriptor from now on.
    if (stream != nullptr) (void)listing.Release();
  }
  if (stream == nullptr) {
    *directoryErrno = errno;
    Drop(maps_.find(directory));
    return nullptr;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(stream);
  // status was taken before the names were read, so a change in between that moves the time makes
  // the next call read again.
  NoteListing(directory, status, names);
  return &maps_[directory];
}

const std::vector<std::string>* NameMaps::Variants(const std::string& directory,
                                                   const std::string& name, int* directoryErrno) {
  NameMap* map = Valid(directory, directoryErrno);
  if (map == nullptr) return nullptr;
  auto it = map->names.find(text::Upper(name));
  // NoteRemoved can leave a key with no spellings, which counts as not found. directoryErrno is
  // then left untouched, so a caller can tell this from an unreadable directory only by setting it
  // beforehand.
  if (it == map->names.end() || it->second.empty()) return nullptr;
  return &it->second;
}

bool NameMaps::Find(const std::string& directory, const std::string& name, std::string* found,
                    int* directoryErrno) {
  const std::vector<std::string>* variants = Variants(directory, name, directoryErrno);
  if (variants == nullptr) return false;
  *found = variants->front();
  return true;
}

void NameMaps::NoteListing(const std::string& directory, const struct stat& status,
                           const std::vector<std::string>& names) {
  // Going over the limit discards all maps: with 1,900,000 names held, a listing of 150,000 clears
  // them and is then stored alone.
  if (mappedNames_ + names.size() > kMaxMappedNames) {
    maps_.clear();
    mappedNames_ = 0;
  }
  auto old = maps_.find(directory);
  if (old != maps_.end()) {
    // The old names leave the count before the new ones join it: 5,000 in all, with 300 replaced
    // by 310, becomes 5,010.
    for (const auto& [upper, variants] : old->second.names) mappedNames_ -= variants.size();
  } else {
    // Only a new directory needs room; this leaves at most 15 maps, so the one added below makes
    // 16.
    MakeRoom(kKeptMaps);
  }
  NameMap& map = maps_[directory];
  map.lastUse = ++uses_;
  map.names.clear();
  map.modified = status.st_mtim;
  map.inode = status.st_ino;
  map.device = status.st_dev;
  for (const std::string& name : names) map.names[text::Upper(name)].push_back(name);
  // NoteCreated's binary search relies on this order, and Find returns the first: "README" before
  // "Readme".
  for (auto& [upper, variants] : map.names) std::sort(variants.begin(), variants.end());
  mappedNames_ += names.size();
}

void NameMaps::Drop(Maps::iterator map) {
  if (map == maps_.end()) return;
  for (const auto& [upper, variants] : map->second.names) mappedNames_ -= variants.size();
  maps_.erase(map);
}

void NameMaps::MakeRoom(size_t limit) {
  while (maps_.size() >= limit) {
    auto oldest = std::min_element(maps_.begin(), maps_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    Drop(oldest);
  }
}

NameMaps::NameMap* NameMaps::AfterOwnChange(const std::string& directory) {
  auto it = maps_.find(directory);
  if (it == maps_.end()) return nullptr;
  struct stat status;
  // Without a status the new time is unknown, so the map is dropped and the next lookup starts
  // afresh.
  if (handles_.Status(directory, &status) != 0) {
    Drop(it);
    return nullptr;
  }
  // The change is ours, so the map stays valid at the directory's new time.
  it->second.modified = status.st_mtim;
  return &it->second;
}

void NameMaps::NoteMadeEmpty(const std::string& directory, const struct stat& status) {
  if (S_ISDIR(status.st_mode)) NoteListing(directory, status, {});
}

void NameMaps::NoteCreated(const std::string& directory, const std::string& name) {
  NameMap* map = AfterOwnChange(directory);
  if (map == nullptr) return;
  auto& variants = map->names[text::Upper(name)];
  auto at = std::lower_bound(variants.begin(), variants.end(), name);
  // A spelling already in the map is neither inserted nor counted twice.
  if (at == variants.end() || *at != name) {
    variants.insert(at, name);
    ++mappedNames_;
  }
}

void NameMaps::NoteRemoved(const std::string& directory, const std::string& name) {
  NameMap* map = AfterOwnChange(directory);
  if (map == nullptr) return;
  auto variants = map->names.find(text::Upper(name));
  if (variants == map->names.end()) return;
  // Only the exact spelling goes; others that differ in letter case are separate files and stay.
  auto at = std::find(variants->second.begin(), variants->second.end(), name);
  if (at != variants->second.end()) {
    variants->second.erase(at);
    --mappedNames_;
  }
}

}  // namespace mivex
