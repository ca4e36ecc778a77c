// A helper thread that makes unnamed files ahead of a copy.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process/thread_safety.h"
#include "platform/posix/unique_fd.h"

namespace mivex {

// Unnamed files (O_TMPFILE) made ahead on a helper thread, in one directory at a time: a
// copy of many small files otherwise waits for the creation of each one in turn. A
// file never taken is closed, which leaves nothing behind. Every descriptor it holds
// is its own and is closed by it.
class UnnamedFileMaker {
 public:
  UnnamedFileMaker() = default;
  ~UnnamedFileMaker();
  UnnamedFileMaker(const UnnamedFileMaker&) = delete;
  UnnamedFileMaker& operator=(const UnnamedFileMaker&) = delete;

  // Keeps up to count files of mode made ahead in the directory open as descriptor,
  // which is (device, inode); what was made for another directory or mode is dropped.
  void Want(int directory, dev_t device, ino_t inode, mode_t mode, size_t count);
  // A file made ahead in the directory (device, inode) with mode, or none when none is
  // ready. *made, when given, receives the file's own identity
  // (st_dev, st_ino; 0 when not known), read on the helper thread.
  UniqueFd Take(dev_t device, ino_t inode, mode_t mode, struct stat* made = nullptr);
  // Closes, on this thread, every file made ahead and makes no more until the next
  // Want: true when there were any. For a creation that failed for want of room.
  bool Drop();
  // As Drop, and the directory goes too: when this returns, nothing of it is open.
  void Release();

 private:
  void Work(std::stop_token token) EXCLUDES(mutex_);
  bool Matches(dev_t device, ino_t inode, mode_t mode) const REQUIRES(mutex_) {
    return directory_ && device == device_ && inode == inode_ && mode == mode_;
  }

  // Few enough left that the helper is woken to make more: it then makes them all,
  // so that it is woken once for many files, not for each one.
  bool Low() const REQUIRES(mutex_) {
    return !failed_ && made_.size() < wanted_ && made_.size() * 2 <= wanted_;
  }

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::condition_variable_any made_one_;
  bool noThread_ GUARDED_BY(mutex_) = false;  // none could be started: the caller makes every file
  bool making_ GUARDED_BY(mutex_) = false;    // the helper is making one now
  bool closing_ GUARDED_BY(mutex_) = false;   // the helper is closing what was dropped
  int waiting_ GUARDED_BY(mutex_) = 0;        // callers waiting for it
  UniqueFd directory_ GUARDED_BY(mutex_);     // a duplicate of the caller's descriptor
  dev_t device_ GUARDED_BY(mutex_) = 0;
  ino_t inode_ GUARDED_BY(mutex_) = 0;
  mode_t mode_ GUARDED_BY(mutex_) = 0;
  size_t wanted_ GUARDED_BY(mutex_) = 0;
  // The latest creation failed: none until the next directory.
  bool failed_ GUARDED_BY(mutex_) = false;
  uint64_t generation_ GUARDED_BY(mutex_) = 0;  // bumped whenever what was made is dropped
  uint64_t taken_ GUARDED_BY(mutex_) = 0;
  // Files of another mode asked for in a row in this directory.
  int otherModes_ GUARDED_BY(mutex_) = 0;
  struct Made {
    UniqueFd descriptor;
    dev_t device;
    ino_t inode;
  };
  // Hands what was made to be closed by the helper.
  void CloseMade(std::deque<Made>::iterator from) REQUIRES(mutex_);
  std::deque<Made> made_ GUARDED_BY(mutex_);
  // Dropped files and directories, closed by the helper.
  std::vector<UniqueFd> toClose_ GUARDED_BY(mutex_);
  // Last, so that it is stopped and joined before what it uses goes.
  std::jthread thread_;
};

}  // namespace mivex
