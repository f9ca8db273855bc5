/*
 * Holds SIGINT and SIGTERM pending until a thread collects one with sigwait.
 */
#include "platform/win/stop_signals.h"

#include <pthread.h>

namespace quor::win {

sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void wait_for_stop_signal(const sigset_t& signals) {
    int received = 0;
    // A signal already pending since the block ends the wait at once.
    sigwait(&signals, &received);
}

}  // namespace quor::win
