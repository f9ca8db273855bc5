#pragma once
// What every layer of the module link shares: its header size, the room it
// leaves for the layers below, and the acknowledgement wait of a sender.
//
// One acknowledged send per layer is in flight: the sender holds the layer's
// send lock from initAckNotification to ReleaseAckNotification. The receive
// thread only signals; one lock guards the armed state and the expected
// number. A sender gives up its CPU once before it sleeps: a module on the
// loopback answers within that turn where the threads share a CPU, and then
// no sleep and wake-up is paid. On the machine's clock it sleeps on the
// acknowledgement word itself, which the signal wakes with one system call
// and no lock to take again; on a clock of a test, through the lock and the
// condition, which the clock's advance wakes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/win/model_clock.h"

class CBaseNetStack {
public:
    explicit CBaseNetStack(std::uint32_t headerSize = 0) : m_headerSize(headerSize) {}
    virtual ~CBaseNetStack() = default;

    // Arms the wait for `expected` and keeps the send lock; false (lock
    // left) when a wait is armed already.
    bool initAckNotification(std::uint32_t expected);
    // Wakes the sender waiting for `number`; false when none does.
    bool SignalAck(std::uint32_t number);
    // Until the signal or the time-out on the layer's clock; whether it came.
    bool WaitForAck();
    void ReleaseAckNotification();

    void SetClock(CModelClock* clock) { clock_ = clock ? clock : &CModelClock::System(); }
    CModelClock& GetClock() const { return *clock_; }

    std::uint32_t m_retryCount = 2;
    // Atomic: a test may change it while the receive thread reads it.
    std::atomic<std::uint32_t> m_ackTimeout{5000};  // ms
    std::uint32_t m_headerSize;
    std::uint32_t m_lowerHeaderSpace = 0;
    std::uint8_t m_ackMode = 0;

private:
    // The acknowledgement word: not yet, not yet with the sender asleep on
    // the word, acknowledged.
    enum : std::uint32_t { kAwaited = 0, kSleeping = 1, kAcknowledged = 2 };

    bool Acknowledged() const { return ack_word_.load(std::memory_order_acquire) == kAcknowledged; }
    // On the machine's clock, until the acknowledgement or `deadline`.
    bool SleepOnWord(std::chrono::steady_clock::time_point deadline);

    std::recursive_mutex send_lock_;
    std::mutex state_mutex_;
    std::condition_variable signalled_;
    bool armed_ = false;
    std::atomic<std::uint32_t> ack_word_{kAwaited};  // also read without the lock
    std::int64_t expected_ = -1;
    CModelClock* clock_ = &CModelClock::System();
};
