/*
 * Pairs requests with acknowledgements by counting signals under one mutex. Each Arm must be
 * followed by one Wait, which gives back its place in armed_ even on a timeout.
 */
#include "instruments/transport/object_model/operation_signal.h"

#include <atomic>

#include "platform/win/model_clock.h"

namespace quor::transport {
namespace {
std::atomic<CModelClock*> wait_clock{nullptr};
}

void OperationSignal::UseClock(CModelClock* clock) { wait_clock = clock; }

OperationSignal::Ticket OperationSignal::Arm() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++armed_;
    // With signals_ at 4 the ticket holds 4, and Wait succeeds once the count differs, even if it
    // reached 5 before Wait began.
    return {signals_};
}

bool OperationSignal::Wait(Ticket ticket, std::chrono::milliseconds timeout) {
    CModelClock* clock = wait_clock;
    const bool signalled = (clock ? *clock : CModelClock::System())
                               .WaitFor(mutex_, signalled_, static_cast<DWORD>(timeout.count()),
                                        [&] { return signals_ != ticket.seen; });
    // WaitFor has to return with mutex_ released, since it is locked again here.
    std::lock_guard<std::mutex> hold(mutex_);
    --armed_;
    return signalled;
}

void OperationSignal::Signal() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (armed_ == 0) return;
        ++signals_;
    }
    signalled_.notify_all();
}

}  // namespace quor::transport
