#include "platform/quiet_thread.h"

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

template <typename Thread, typename Body>
bool StartBlocked(Body body, Thread* thread) {
  // The new thread starts with the mask it is created under.
  SignalsBlocked blocked;
  try {
    *thread = Thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

bool StartQuietThread(std::function<void()> body, std::thread* thread) {
  return StartBlocked(std::move(body), thread);
}

bool StartQuietThread(std::function<void(std::stop_token)> body, std::jthread* thread) {
  return StartBlocked(std::move(body), thread);
}

}  // namespace mivex
