#include "platform/posix/paths/stat_helper.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/posix/process/quiet_thread.h"

namespace mivex {

void StatNames(int descriptor, const std::vector<std::string>& names, size_t begin, size_t end,
               std::vector<StatResult>* results) {
  results->assign(end - begin, StatResult());
  for (size_t i = begin; i < end; ++i) {
    StatResult& result = (*results)[i - begin];
    if (fstatat(descriptor, names[i].c_str(), &result.status, AT_SYMLINK_NOFOLLOW) != 0) {
      result.error = errno;
    }
  }
}

StatHelper::~StatHelper() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StatHelper::Start(int descriptor, const std::vector<std::string>& names, size_t begin,
                       size_t end, std::vector<StatResult>* results) {
  if (!thread_.joinable() && (noThread_ || !StartQuietThread([this] { Work(); }, &thread_))) {
    // No thread to be had (a process limit): the names are looked up here and now.
    noThread_ = true;
    StatNames(descriptor, names, begin, end, results);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = [=, &names] { StatNames(descriptor, names, begin, end, results); };
    busy_ = true;
  }
  changed_.notify_all();
}

void StatHelper::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !busy_; });
}

void StatHelper::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || (busy_ && job_); });
      if (stopping_) return;
      job = std::move(job_);
      job_ = nullptr;
    }
    job();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace mivex
