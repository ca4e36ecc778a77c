// Compiled by the test lint.thread_safety with clang and -Wthread-safety, which must
// refuse exactly the two marked lines: the marks of thread_safety.h stay in force.
#include <condition_variable>

#include "platform/posix/process/thread_safety.h"

namespace {

struct Shared {
  mivex::Mutex mutex;
  std::condition_variable_any changed;
  int count GUARDED_BY(mutex) = 0;
  void Touch() REQUIRES(mutex) { ++count; }
};

}  // namespace

void Unlocked(Shared& shared) {
  ++shared.count;  // refused
}

void CalledUnlocked(Shared& shared) {
  shared.Touch();  // refused
}

void Locked(Shared& shared) {
  mivex::MutexLock lock(shared.mutex);
  shared.changed.wait(lock, [&]() REQUIRES(shared.mutex) { return shared.count > 0; });
  shared.Touch();
  lock.unlock();
  lock.lock();
  ++shared.count;
}
