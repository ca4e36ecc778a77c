// Entries that a copy makes without copying bytes: a symbolic link with its source's
// target text, and a second name of a file copied earlier in the same command (a hard
// link). Each is made under a temporary name of this run in its destination directory
// and renamed into place only when complete, every call relative to a directory handle.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_system.h"

namespace mivex {

// The target text of the link name in directory: 0 or an errno value (EINVAL when it
// is not a link).
int ReadLinkText(int directory, const char* name, std::string* text);

// A link with target text made under a temporary name in directory, for a copy to
// name, carrying source's times and, run as root, its owner: 0 or an errno value;
// *temporary gets the name it was made under.
int MakePendingLink(int directory, std::string_view name, const std::string& text,
                    const struct stat& source, std::string* temporary);

// Another name, temporary, in directory for the file fromName in fromDirectory: 0 or an
// errno value.
int MakePendingHardLink(int fromDirectory, const char* fromName, int directory,
                        std::string_view name, std::string* temporary);

// Puts the temporary entry under name in directory (kReplace over what is there, or
// kNewName only where the name is free: EEXIST otherwise): 0 or an errno value. On
// failure the temporary entry is removed.
int CommitPendingName(int directory, const std::string& temporary, const char* name,
                      CopyTarget target);

// Whether a failure to make a link says that the file system holds no links.
bool LinksNotHeld(int failure);

// The first copy of each source file with more than one name, made in one command: a
// later name of the same file is made a hard link of it.
class HardLinkRecords {
 public:
  struct Copy {
    std::string directory;  // the host directory that holds it
    std::string name;
    FileIdentity copy;
    int64_t length = 0;
    FileTime modified;  // of the source when it was copied
  };

  void Begin() {
    active_ = true;
    copies_.clear();
  }
  void End() {
    active_ = false;
    copies_.clear();
  }
  bool active() const { return active_; }

  // The copy made of source in this command, or null.
  const Copy* Find(const FileIdentity& source) const;
  void Note(const FileIdentity& source, Copy copy);
  // source lost a name; when it was its last, the number may soon be another file's.
  void Forget(const FileIdentity& source) { copies_.erase(source); }

 private:
  struct IdentityHash {
    size_t operator()(const FileIdentity& identity) const {
      return std::hash<uint64_t>()(identity.inode * 31 + identity.device);
    }
  };
  bool active_ = false;
  std::unordered_map<FileIdentity, Copy, IdentityHash> copies_;
};

}  // namespace mivex
