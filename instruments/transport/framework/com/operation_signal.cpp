/*
 * Lets a thread wait for a signal given at any time after it armed, even before the wait begins.
 * Call Arm before starting the operation, then Wait exactly once per ticket, even after a failure,
 * since Wait takes armed_ back down.
 */
#include "instruments/transport/framework/com/operation_signal.h"

namespace quor::transport {

OperationSignal::Ticket OperationSignal::Arm() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++armed_;
    return {signals_};
}

bool OperationSignal::Wait(Ticket ticket, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool signalled = signalled_.wait_for(hold, timeout, [&] { return signals_ != ticket.seen; });
    --armed_;
    return signalled;
}

void OperationSignal::Signal() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // With nobody armed the signal is dropped, so it cannot satisfy a later ticket.
        if (armed_ == 0) return;
        ++signals_;
    }
    signalled_.notify_all();
}

}  // namespace quor::transport
