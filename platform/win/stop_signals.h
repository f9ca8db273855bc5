#pragma once
// SIGINT and SIGTERM as a program's stop: blocked before any thread starts,
// so that every thread inherits the mask and only the one wait takes them.
#include <signal.h>

namespace quor::win {

// Blocks SIGINT and SIGTERM in the calling thread; the set, for the wait.
sigset_t block_stop_signals();

// Until one of `signals` comes.
void wait_for_stop_signal(const sigset_t& signals);

}  // namespace quor::win
