// A helper thread that looks names up in one directory while the caller looks them
// up in another: a walk that compares two trees waits for one lookup after another,
// and lookups in two different directories proceed side by side.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  ~StatHelper();
  StatHelper(const StatHelper&) = delete;
  StatHelper& operator=(const StatHelper&) = delete;

  // Starts StatNames on the helper thread; Wait() returns when it is done. The
  // arguments must stay valid until then.
  void Start(int descriptor, const std::vector<std::string>& names, size_t begin, size_t end,
             std::vector<StatResult>* results);
  void Wait();

 private:
  void Work();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  bool noThread_ = false;  // none could be started: the caller does the work
  std::function<void()> job_;
};

}  // namespace mivex
