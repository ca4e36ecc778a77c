#include "platform/posix/copy/unnamed_file_maker.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/quiet_thread.h"

namespace mivex {

namespace {

constexpr std::chrono::milliseconds kUnusedFor{500};
constexpr int kOtherModesBeforeChange = 2;

}  // namespace

UnnamedFileMaker::~UnnamedFileMaker() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void UnnamedFileMaker::Want(int directory, dev_t device, ino_t inode, mode_t mode, size_t count) {
  {
    MutexLock lock(mutex_);
    // A file of another mode now and then is made by the caller; only a run of them
    // makes files of its mode worth making ahead instead.
    if (directory_ && device == device_ && inode == inode_ && mode != mode_ &&
        otherModes_ < kOtherModesBeforeChange) {
      return;
    }
    if (Matches(device, inode, mode)) {
      // Fewer to come than made: the rest go at once.
      if (made_.size() > count) CloseMade(made_.begin() + static_cast<ptrdiff_t>(count));
      wanted_ = count;
      if (!Low() && toClose_.empty()) return;
    } else {
      ++generation_;
      CloseMade(made_.begin());
      if (directory_) toClose_.push_back(std::move(directory_));
      directory_.Reset(fcntl(directory, F_DUPFD_CLOEXEC, 0));
      device_ = device;
      inode_ = inode;
      mode_ = mode;
      wanted_ = count;
      failed_ = false;
      otherModes_ = 0;
    }
    if (!thread_.joinable() &&
        (noThread_ ||
         !StartQuietThread([this](std::stop_token token) { Work(std::move(token)); }, &thread_))) {
      // No thread to be had (a process limit): the caller makes each file itself.
      noThread_ = true;
      failed_ = true;
      return;
    }
  }
  changed_.notify_all();
}

void UnnamedFileMaker::CloseMade(std::deque<Made>::iterator from) {
  for (auto file = from; file != made_.end(); ++file) {
    toClose_.push_back(std::move(file->descriptor));
  }
  made_.erase(from, made_.end());
}

UniqueFd UnnamedFileMaker::Take(dev_t device, ino_t inode, mode_t mode, struct stat* made) {
  UniqueFd descriptor;
  bool refill = false;
  {
    MutexLock lock(mutex_);
    if (directory_ && device == device_ && inode == inode_ && mode != mode_) {
      ++otherModes_;
      return UniqueFd();
    }
    if (!Matches(device, inode, mode)) return UniqueFd();
    otherModes_ = 0;
    if (made_.empty() && making_) {
      // One is on its way: making another beside it would only contend with it.
      ++waiting_;
      const uint64_t generation = generation_;
      made_one_.wait(lock, [&]() REQUIRES(mutex_) {
        return !made_.empty() || !making_ || generation != generation_;
      });
      --waiting_;
      if (!Matches(device, inode, mode)) return UniqueFd();
    }
    if (made_.empty()) return UniqueFd();
    descriptor = std::move(made_.front().descriptor);
    if (made != nullptr) {
      made->st_dev = made_.front().device;
      made->st_ino = made_.front().inode;
    }
    made_.pop_front();
    ++taken_;
    if (wanted_ > 0) --wanted_;
    refill = Low();
  }
  if (refill) changed_.notify_all();
  return descriptor;
}

bool UnnamedFileMaker::Drop() {
  std::deque<Made> dropped;
  {
    MutexLock lock(mutex_);
    ++generation_;
    dropped.swap(made_);
    wanted_ = 0;
  }
  const bool any = !dropped.empty();
  dropped.clear();  // closed here, on this thread
  return any;
}

void UnnamedFileMaker::Release() {
  std::vector<UniqueFd> closing;
  {
    MutexLock lock(mutex_);
    ++generation_;
    wanted_ = 0;
    // The helper uses the directory while it makes a file and closes outside the lock.
    ++waiting_;
    made_one_.wait(lock, [&]() REQUIRES(mutex_) { return !making_ && !closing_; });
    --waiting_;
    CloseMade(made_.begin());
    if (directory_) toClose_.push_back(std::move(directory_));
    closing.swap(toClose_);
  }
  closing.clear();
}

void UnnamedFileMaker::Work(std::stop_token token) {
  MutexLock lock(mutex_);
  auto wanted = [&]() REQUIRES(mutex_) { return directory_ && !failed_ && made_.size() < wanted_; };
  auto ready = [&]() REQUIRES(mutex_) { return !toClose_.empty() || wanted(); };
  for (;;) {
    if (directory_) {
      // Files nobody comes for would keep their directory's disk busy: after a while
      // without use they go, and the directory with them.
      const uint64_t generation = generation_;
      const uint64_t taken = taken_;
      if (!changed_.wait_for(lock, token, kUnusedFor, ready) && !token.stop_requested() &&
          generation == generation_ && taken == taken_) {
        ++generation_;
        CloseMade(made_.begin());
        toClose_.push_back(std::move(directory_));
        wanted_ = 0;
      }
    } else {
      changed_.wait(lock, token, ready);
    }
    if (token.stop_requested()) return;
    if (!toClose_.empty()) {
      std::vector<UniqueFd> closing;
      closing.swap(toClose_);
      closing_ = true;
      lock.unlock();
      closing.clear();
      lock.lock();
      closing_ = false;
      if (waiting_ > 0) made_one_.notify_all();
      continue;
    }
    if (!wanted()) continue;  // a wait that ran out
    // The directory stays open meanwhile: only this thread closes what was replaced.
    const int directory = directory_.get();
    const mode_t mode = mode_;
    const uint64_t generation = generation_;
    making_ = true;
    lock.unlock();
    UniqueFd descriptor(openat(directory, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode));
    // Its identity is read here, so that the copy that takes it need not.
    struct stat status {};
    if (descriptor && fstat(descriptor.get(), &status) != 0) status.st_ino = 0;
    lock.lock();
    making_ = false;
    if (generation != generation_) {
      if (descriptor) toClose_.push_back(std::move(descriptor));
    } else if (!descriptor) {
      failed_ = true;  // the caller's own creation meets the error and reports it
    } else {
      made_.push_back(
          {std::move(descriptor), status.st_ino != 0 ? status.st_dev : 0, status.st_ino});
    }
    if (waiting_ > 0) made_one_.notify_all();
  }
}

}  // namespace mivex
