// Threads of the program's own that take no signals.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace mivex {

// Starts body on a new thread that receives no signals, so that a signal meant for the
// program (Ctrl+C, SIGTERM) reaches the thread that waits for input. False, with nothing
// started, when the system gives no thread (a process limit): the caller then does the
// work itself. The caller's signal mask is as it was afterwards, either way.
[[nodiscard]] bool StartQuietThread(std::function<void()> body, std::thread* thread);
// The same for a thread that is asked to stop (through the token body receives) and
// joined when *thread goes.
[[nodiscard]] bool StartQuietThread(std::function<void(std::stop_token)> body,
                                    std::jthread* thread);

}  // namespace mivex
