// A helper thread that looks names up in one directory while the caller looks them
// up in another: a walk that compares two trees waits for one lookup after another,
// and lookups in two different directories proceed side by side.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process/thread_safety.h"

namespace mivex {

struct StatResult {
  int error = 0;  // 0 or an errno value
  struct stat status {};
};

// lstat of names[begin, end) in the directory open as descriptor, one result per name.
void StatNames(int descriptor, const std::vector<std::string>& names, size_t begin, size_t end,
               std::vector<StatResult>* results);

class StatHelper {
 public:
  StatHelper() = default;
  StatHelper(const StatHelper&) = delete;
  StatHelper& operator=(const StatHelper&) = delete;

  // Starts StatNames on the helper thread; Wait() returns when it is done. The
  // arguments must stay valid until then.
  void Start(int descriptor, const std::vector<std::string>& names, size_t begin, size_t end,
             std::vector<StatResult>* results);
  void Wait();

 private:
  void Work(std::stop_token token) EXCLUDES(mutex_);

  bool noThread_ = false;  // none could be started: the caller does the work
  Mutex mutex_;
  std::condition_variable_any changed_;
  bool busy_ GUARDED_BY(mutex_) = false;
  std::function<void()> job_ GUARDED_BY(mutex_);
  // Last, so that it is stopped and joined before what it uses goes.
  std::jthread thread_;
};

}  // namespace mivex
