// A mutex whose rules the compiler checks. Built with clang and -Wthread-safety, a field
// marked GUARDED_BY(mutex) may be touched only with that mutex held, and a function
// marked REQUIRES(mutex) may be called only so; other compilers ignore the marks.
#pragma once

#include <mutex>

#if defined(__clang__)
#define MIVEX_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define MIVEX_THREAD_ANNOTATION(attribute)
#endif

#define CAPABILITY(name) MIVEX_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY MIVEX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(mutex) MIVEX_THREAD_ANNOTATION(guarded_by(mutex))
#define REQUIRES(...) MIVEX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MIVEX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MIVEX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MIVEX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace mivex {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope. It can let go and take it again inside that scope, as a
// condition variable's wait (std::condition_variable_any) or work done outside the
// lock needs.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace mivex
