#include "platform/quiet_thread.h"

#include <signal.h>

namespace mivex {

std::thread QuietThread(std::function<void()> body) {
  // The new thread starts with the mask it is created under.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace mivex
