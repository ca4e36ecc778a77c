/*
 * Runs one batch of lstat calls at a time on a lazily started thread, handed over through job_ and
 * busy_ under mutex_. Each Start needs its Wait before the next Start, which would otherwise
 * overwrite job_.
 */
#include "platform/posix/paths/stat_helper.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/quiet_thread.h"

namespace mivex {

void StatNames(int descriptor, const std::vector<std::string>& names, size_t begin, size_t end,
               std::vector<StatResult>* results) {
  results->assign(end - begin, StatResult());
  for (size_t i = begin; i < end; ++i) {
    // Slots count from begin: with begin 10, names[12] fills slot 2.
    StatResult& result = (*results)[i - begin];
    if (fstatat(descriptor, names[i].c_str(), &result.status, AT_SYMLINK_NOFOLLOW) != 0) {
      result.error = errno;
    }
  }
}

void StatHelper::Start(int descriptor, const std::vector<std::string>& names, size_t begin,
                       size_t end, std::vector<StatResult>* results) {
  if (!thread_.joinable() &&
      (noThread_ ||
       !StartQuietThread([this](std::stop_token token) { Work(std::move(token)); }, &thread_))) {
    // No thread to be had (a process limit): the names are looked up here and now.
    noThread_ = true;
    // busy_ stays false here, so the Wait that follows returns at once.
    StatNames(descriptor, names, begin, end, results);
    return;
  }
  {
    MutexLock lock(mutex_);
    job_ = [=, &names] { StatNames(descriptor, names, begin, end, results); };
    busy_ = true;
  }
  changed_.notify_all();
}

void StatHelper::Wait() {
  MutexLock lock(mutex_);
  changed_.wait(lock, [&]() REQUIRES(mutex_) { return !busy_; });
}

void StatHelper::Work(std::stop_token token) {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(mutex_);
      changed_.wait(lock, token, [&]() REQUIRES(mutex_) { return busy_ && job_; });
      // A stop wins over a job posted but not yet taken, which is then dropped.
      if (token.stop_requested()) return;
      job = std::move(job_);
      job_ = nullptr;
    }
    // Run unlocked; taking the mutex afterwards to clear busy_ makes the results visible to Wait's
    // caller.
    job();
    {
      MutexLock lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace mivex
