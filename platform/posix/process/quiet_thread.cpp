#include "platform/posix/process/quiet_thread.h"

#include <signal.h>

#include <system_error>

namespace mivex {

namespace {

// Blocks every signal on this thread while it lives, then puts the old mask back.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

bool StartQuietThread(std::function<void()> body, std::thread* thread) {
  // The new thread starts with the mask it is created under.
  SignalsBlocked blocked;
  try {
    *thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace mivex
