// Threads of the program's own that take no signals.
#pragma once

#include <functional>
#include <thread>

namespace mivex {

// Starts a thread that receives no signals, so that a signal meant for the program
// (Ctrl+C, SIGTERM) reaches the thread that waits for input.
std::thread QuietThread(std::function<void()> body);

}  // namespace mivex
