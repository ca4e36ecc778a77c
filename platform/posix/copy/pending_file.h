// A copy being written in its destination directory, seen under no real name until
// it is committed. It owns what it made: an unnamed file (O_TMPFILE), or a temporary
// file of this run created exclusively under a name no other run uses. Whatever way
// it ends short of a commit (Abandon, a failed Commit, destruction), nothing of it is
// left, and the entry under the real name is as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/posix/unique_fd.h"

namespace mivex {

// The temporary name this run gives a copy to a file of this name: hidden, plainly
// ours, and different for every run, so that two runs never meet at one.
std::string IncompleteCopyName(std::string_view name);
// Whether name is a temporary name of ours, of this run or of another one.
bool IsIncompleteCopyName(std::string_view name);

// Removes the temporary files that dead runs left in the directory open as descriptor,
// those no run holds locked that are either made on this machine by a process that has
// ended (the name tells both) or untouched for hours by now (seconds since the epoch):
// another machine's run, or one of an older name, cannot be asked whether it lives.
void RemoveDeadCopies(int directory, int64_t now);

class PendingFile {
 public:
  PendingFile() = default;
  // A file of ours in directory (a descriptor the caller keeps open meanwhile), open as
  // descriptor: unnamed when temporaryName is empty. Its identity (st_dev, st_ino), when
  // known already, spares Commit a lookup.
  PendingFile(int directory, UniqueFd descriptor, std::string temporaryName, dev_t device = 0,
              ino_t inode = 0);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Abandon(); }

  // Creates a temporary file of this run for a copy to name in directory, exclusively,
  // locked for as long as this run holds it. 0 or an errno value.
  static int CreateNamed(int directory, std::string_view name, mode_t mode, PendingFile* out);

  int descriptor() const { return descriptor_.get(); }
  // The identity of the file, as its Commit found it (st_dev, st_ino).
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  bool open() const { return static_cast<bool>(descriptor_); }

  // Puts the copy under name in its directory: over the entry there (kReplace), or only
  // where the name is free (kNewName: EEXIST otherwise). The file is closed. 0 or an
  // errno value; on failure nothing of the copy is left, and never is an entry removed
  // that this copy did not make.
  int Commit(const char* name, CopyTarget target);
  // Removes what the copy made.
  void Abandon();

 private:
  int LinkAs(const char* name);

  int directory_ = -1;  // not owned
  UniqueFd descriptor_;
  std::string temporaryName_;  // empty while the file has no name
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace mivex
