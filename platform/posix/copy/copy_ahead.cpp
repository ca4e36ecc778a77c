#include "platform/posix/copy/copy_ahead.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/posix/copy/byte_copy.h"
#include "platform/posix/time_resolution.h"
#include "platform/quiet_thread.h"

namespace mivex {

namespace {

FileInfo TimesOf(const struct stat& status, int64_t resolution) {
  FileInfo info;
  info.modified = {status.st_mtim.tv_sec, static_cast<int32_t>(status.st_mtim.tv_nsec)};
  info.timeResolution = resolution;
  return info;
}

unsigned ThreadsFor(unsigned asked) {
  if (asked != 0) return asked;
  // A few: the copies of small files wait on the disk's metadata, not on the processor.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
}

}  // namespace

CopyAhead::CopyAhead(unsigned threads) : threads_(ThreadsFor(threads)) {}

CopyAhead::~CopyAhead() {
  // All asked first, so that they stop side by side; each is joined as it goes.
  for (std::jthread& worker : workers_) worker.request_stop();
}

void CopyAhead::Start(CopyAheadJob job, size_t first) {
  Drop();
  MutexLock lock(mutex_);
  first = std::min(first, job.names.size());
  slots_.assign(job.names.size(), Slot::kWaiting);
  std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(first), Slot::kNone);
  walkJob_ = std::make_shared<const CopyAheadJob>(std::move(job));
  job_ = walkJob_;
  next_ = first;
  reached_ = first;
  bytesHeld_ = 0;
  stopped_ = false;
  mayClone_ = true;
  // A thread costs more to start than a small file costs to copy: no more than there
  // are files to copy ahead.
  const size_t wanted = std::min<size_t>(threads_, slots_.size() - first);
  while (workers_.size() < wanted && !noMoreThreads_) {
    std::jthread worker;
    if (!StartQuietThread([this](std::stop_token token) { Work(std::move(token)); }, &worker)) {
      // No thread to be had (a process limit): the walk copies what nobody copies ahead.
      noMoreThreads_ = true;
      break;
    }
    workers_.push_back(std::move(worker));
  }
  work_.notify_all();
}

bool CopyAhead::Drop() {
  std::unordered_map<size_t, CopyMadeAhead> closing;
  {
    MutexLock lock(mutex_);
    if (!job_) return false;
    closing.swap(made_);
    job_.reset();
    walkJob_.reset();
    slots_.clear();
    ++generation_;
    pause_.notify_all();
    // A copy being made holds room on the disk too: it is gone when this returns.
    idle_.wait(lock, [&]() REQUIRES(mutex_) { return working_ == 0; });
  }
  // Closed outside the lock: freeing a file's data can take a moment. Whatever the
  // helpers hold now, one that gave up a copy a moment ago may have held the room that
  // the walk's own write was refused, so a job that ran is always reported.
  return true;
}

bool CopyAhead::Covers(dev_t device, ino_t inode) {
  return walkJob_ && walkJob_->destinationDevice == device && walkJob_->destinationInode == inode;
}

bool CopyAhead::Find(const std::string& sourceHost, const std::string& name, size_t* index) const {
  if (!walkJob_ || walkJob_->sourceHost != sourceHost) return false;
  // The walk asks in the job's order, so the name is almost always the next one.
  const std::vector<std::string>& names = walkJob_->names;
  const size_t reached = reached_;
  const size_t end = std::min(names.size(), reached + kNamesAhead);
  for (size_t i = reached > 0 ? reached - 1 : 0; i < end; ++i) {
    if (names[i] == name) {
      *index = i;
      return true;
    }
  }
  return false;
}

void CopyAhead::Reached(const std::string& sourceHost, const std::string& name) {
  // Without the lock: this is asked for every file the walk looks at.
  size_t index;
  if (!Find(sourceHost, name, &index) || index < reached_) return;
  reached_ = index + 1;
  if (waitingForWalk_) {
    MutexLock lock(mutex_);
    waitingForWalk_ = false;
    work_.notify_all();
  }
}

bool CopyAhead::Take(const std::string& sourceHost, const std::string& name, dev_t device,
                     ino_t inode, CopyMadeAhead* out) {
  if (!walkJob_) return false;
  MutexLock lock(mutex_);
  size_t index;
  if (!Find(sourceHost, name, &index) || walkJob_->destinationDevice != device ||
      walkJob_->destinationInode != inode) {
    return false;
  }
  if (index >= reached_) {
    reached_ = index + 1;
    if (waitingForWalk_) {
      waitingForWalk_ = false;
      work_.notify_all();
    }
  }
  if (slots_[index] == Slot::kWorking) {
    // Not waited for: a helper just woken takes longer than the walk's own copy, and
    // it discards what it made once it sees that the walk went on.
    slots_[index] = Slot::kAbandoned;
    pause_.notify_all();
    return false;
  }
  bool taken = false;
  if (slots_[index] == Slot::kReady) {
    auto found = made_.find(index);
    bytesHeld_ -= found->second.opened.st_size;
    *out = std::move(found->second);
    made_.erase(found);
    taken = true;
  }
  slots_[index] = Slot::kNone;  // never made now: the walk copies it itself
  // Each wake-up costs the walk time: a helper is woken only when one waits for room.
  if (taken && waitingForRoom_) {
    waitingForRoom_ = false;
    work_.notify_one();
  }
  return taken;
}

void CopyAhead::Settle() {
  MutexLock lock(mutex_);
  idle_.wait(lock, [&]() REQUIRES(mutex_) { return working_ == 0 && !MayGoOn(); });
}

bool CopyAhead::MayGoOn() {
  if (!job_ || stopped_) return false;
  while (next_ < slots_.size() && slots_[next_] != Slot::kWaiting) ++next_;
  return next_ < slots_.size() && made_.size() < kCopiesHeld && bytesHeld_ < kBytesHeld &&
         next_ < reached_ + kNamesAhead;
}

bool CopyAhead::NextName(size_t* index) {
  if (!job_ || stopped_) return false;
  while (next_ < slots_.size() && slots_[next_] != Slot::kWaiting) ++next_;
  if (next_ >= slots_.size()) return false;
  if (made_.size() >= kCopiesHeld || bytesHeld_ >= kBytesHeld) {
    waitingForRoom_ = true;
    return false;
  }
  if (next_ >= reached_ + kNamesAhead) {
    // Told before looking again, so that the walk, which moves on without the lock,
    // either is seen to have come further or sees that it must wake the helper.
    waitingForWalk_ = true;
    if (next_ >= reached_ + kNamesAhead) return false;
  }
  *index = next_++;
  return true;
}

void CopyAhead::Work(std::stop_token token) {
  MutexLock lock(mutex_);
  for (;;) {
    size_t index = 0;
    work_.wait(lock, token, [&]() REQUIRES(mutex_) { return NextName(&index); });
    if (token.stop_requested()) return;
    slots_[index] = Slot::kWorking;
    ++working_;
    std::shared_ptr<const CopyAheadJob> job = job_;
    const uint64_t generation = generation_;
    lock.unlock();

    CopyMadeAhead made;
    bool stop = false;
    MakeCopy(*job, generation, index, token, &made, &stop);
    job.reset();

    lock.lock();
    if (generation != generation_ || slots_[index] == Slot::kAbandoned) {
      // Dropped, or copied by the walk meanwhile: what was made goes (before a drop is
      // over).
      lock.unlock();
      made = CopyMadeAhead();
      lock.lock();
    } else if (made.descriptor) {
      bytesHeld_ += made.opened.st_size;
      made_.emplace(index, std::move(made));
      slots_[index] = Slot::kReady;
    } else {
      slots_[index] = Slot::kNone;
    }
    if (generation == generation_) {
      if (slots_[index] == Slot::kAbandoned) slots_[index] = Slot::kNone;
      if (stop) stopped_ = true;
    }
    if (--working_ == 0) idle_.notify_all();
  }
}

bool CopyAhead::Pause(uint64_t generation, size_t index, int64_t nanoseconds,
                      std::stop_token token) {
  MutexLock lock(mutex_);
  const bool unwanted =
      pause_.wait_for(lock, token, std::chrono::nanoseconds(nanoseconds), [&]() REQUIRES(mutex_) {
        return generation != generation_ || slots_[index] == Slot::kAbandoned;
      });
  return !unwanted && !token.stop_requested();
}

void CopyAhead::MakeCopy(const CopyAheadJob& job, uint64_t generation, size_t index,
                         std::stop_token token, CopyMadeAhead* out, bool* stop) {
  const char* name = job.names[index].c_str();
  // Only what the walk will copy: a regular file, small, and new or newer than its copy.
  struct stat source;
  if (fstatat(job.source.get(), name, &source, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(source.st_mode) || source.st_size > kLargestFile ||
      (job.skipEmpty && source.st_size == 0)) {
    return;
  }
  // A copy made for a name whose file the walk then keeps is never taken: what is named
  // is always the walk's choice.
  if (job.destinationNew) {
    if (job.onlyOverExisting) return;
  } else if (struct stat there;
             fstatat(job.destination.get(), name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(there.st_mode) ||
        !IsNewer(TimesOf(source, job.timeResolution), TimesOf(there, job.timeResolution))) {
      return;
    }
  } else if (errno != ENOENT || job.onlyOverExisting) {
    return;
  }

  // Opening never waits: a source swapped for a pipe meanwhile is left to the walk.
  const UniqueFd input(
      openat(job.source.get(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!input) return;
  CopyMadeAhead made;
  if (fstat(input.get(), &made.opened) != 0 || !S_ISREG(made.opened.st_mode) ||
      made.opened.st_size > kLargestFile) {
    return;
  }
  // A source changed in the current step of its file system's clock could be written
  // again unseen: its copy begins once that step is over, or is left to the walk.
  if (int64_t wait = UntilSettled(made.opened, job.timeResolution); wait > 0) {
    struct stat now;
    if (!Pause(generation, index, wait, token) || fstat(input.get(), &now) != 0 ||
        !SameStatus(now, made.opened)) {
      return;
    }
  }
  made.descriptor.Reset(openat(job.destination.get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC,
                               made.opened.st_mode & 0777));
  int failure = made.descriptor ? 0 : errno;
  if (failure == 0) {
    bool mayClone = mayClone_;
    failure = CopyFileContents(input.get(), made.descriptor.get(), made.opened.st_size, &mayClone,
                               MayHaveHoles(made.opened));
    if (!mayClone) mayClone_ = false;
  }
  if (failure == 0) {
    bool same = true;
    CopyFinish how;
    how.flush = job.flush;
    how.verify = job.verify;
    how.beforeReadBack = job.beforeReadBack;
    if (job.freshKnown) how.fresh = &job.fresh;
    failure =
        FinishCopy(input.get(), made.descriptor.get(), made.opened, how, &same, &made.notKept);
    // A copy that reads back wrong is left to the walk, which reports it.
    if (failure == 0 && !same) failure = EIO;
    made.flushed = job.flush;
    made.verified = job.verify;
  }
  if (failure == 0 && fstat(made.descriptor.get(), &made.made) != 0) failure = errno;
  if (failure != 0) {
    // A full disk, or one that takes no unnamed file: the walk copies the rest itself,
    // and reports what it finds in its own order.
    if (failure == ENOSPC || failure == EDQUOT || failure == EOPNOTSUPP || failure == EISDIR ||
        failure == EINVAL || failure == EMFILE || failure == ENFILE) {
      *stop = true;
    }
    return;  // made closes what it holds
  }
  *out = std::move(made);
}

}  // namespace mivex
