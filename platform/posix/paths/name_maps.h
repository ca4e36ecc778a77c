// The names of host directories by their upper-case form, for looking a name up
// without regard to letter case: an exact match first, else the first of the names
// that differ only in case, in byte order. A map is revalidated by its directory's
// modification time and identity, and kept up to date after our own changes. Only the
// maps of the directories used last are kept, so that memory follows a directory, not
// the tree: a map dropped is read again if its directory is used again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/paths/directory_handles.h"

namespace mivex {

class NameMaps {
 public:
  explicit NameMaps(DirectoryHandles& handles) : handles_(handles) {}

  // The names in directory whose upper-case form is that of name, in byte order, or
  // null when there are none. *directoryErrno is set when the directory cannot be read.
  const std::vector<std::string>* Variants(const std::string& directory, const std::string& name,
                                           int* directoryErrno);
  // The first of the variants of name in directory; false when there is none.
  bool Find(const std::string& directory, const std::string& name, std::string* found,
            int* directoryErrno);

  // Our own changes to directory.
  void NoteCreated(const std::string& directory, const std::string& name);
  void NoteRemoved(const std::string& directory, const std::string& name);
  // directory was made by us a moment ago and found as status: it holds no name, and
  // what is put in it from now on changes its time, so it is not read to know that.
  void NoteMadeEmpty(const std::string& directory, const struct stat& status);

 private:
  struct NameMap {
    struct timespec modified {};
    ino_t inode = 0;
    dev_t device = 0;
    // Upper-case name -> the names on disk with that form, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
    uint64_t lastUse = 0;
  };
  NameMap* Valid(const std::string& directory, int* directoryErrno);
  // Records the names of directory as a listing found them; status is the directory's
  // stat taken before reading.
  void NoteListing(const std::string& directory, const struct stat& status,
                   const std::vector<std::string>& names);
  // The map of directory after a change of our own, its time brought up to date; null
  // when none is kept (or the directory can no longer be read).
  NameMap* AfterOwnChange(const std::string& directory);
  using Maps = std::unordered_map<std::string, NameMap>;
  void Drop(Maps::iterator map);
  // Drops the maps used least recently until at most limit - 1 remain.
  void MakeRoom(size_t limit);

  DirectoryHandles& handles_;
  Maps maps_;
  size_t mappedNames_ = 0;
  uint64_t uses_ = 0;
};

}  // namespace mivex
