#pragma once
// The acknowledgement a method waits for after a request to the module. A
// wait is armed before the request goes, so a signal that comes before the
// wait begins is not lost; one signal wakes every armed waiter; a signal
// with nothing armed is dropped. Waits run on the system clock unless a
// test gives the process another.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CModelClock;

namespace quor::transport {

class OperationSignal {
public:
    // What a waiter armed: the signals it has not yet seen start after it.
    struct Ticket {
        std::uint64_t seen;
    };

    Ticket Arm();
    // True when a signal came after `ticket` was armed, within `timeout`;
    // either way the ticket is spent.
    bool Wait(Ticket ticket, std::chrono::milliseconds timeout);
    void Signal();

    // The clock of every wait from now on; null is the system clock.
    static void UseClock(CModelClock* clock);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    std::uint64_t signals_ = 0;
    unsigned armed_ = 0;
};

}  // namespace quor::transport
