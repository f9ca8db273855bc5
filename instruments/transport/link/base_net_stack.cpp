#include "instruments/transport/link/base_net_stack.h"

#include <sched.h>
#include <time.h>

#include "instruments/transport/runtime/trace.h"
#include "platform/win/futex.h"

bool CBaseNetStack::initAckNotification(std::uint32_t expected) {
    send_lock_.lock();
    std::lock_guard<std::mutex> hold(state_mutex_);
    if (armed_) {
        TraceError("CBaseNetStack::initAckNotification, m_event.hAckEvent != NULL");
        send_lock_.unlock();
        return false;
    }
    armed_ = true;
    ack_word_ = kAwaited;
    expected_ = expected;
    return true;
}

// The wake comes after the lock is let go, so that the woken sender does not
// find it taken when it releases the notification. A wake that comes late
// finds the word of the sender's next wait at most, which looks again.
bool CBaseNetStack::SignalAck(std::uint32_t number) {
    bool sleeping = false;
    {
        std::lock_guard<std::mutex> hold(state_mutex_);
        if (!armed_ || expected_ != static_cast<std::int64_t>(number)) return false;
        sleeping = ack_word_.exchange(kAcknowledged) == kSleeping;
    }
    if (sleeping) quor::win::futex_wake_one(ack_word_);
    signalled_.notify_all();
    return true;
}

bool CBaseNetStack::WaitForAck() {
    std::unique_lock<std::mutex> hold(state_mutex_);
    if (!armed_) return false;
    // The system clock's deadline is kept whole: one cut to milliseconds
    // would end the wait up to a millisecond before its time-out.
    const auto system_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ackTimeout);
    const unsigned long long deadline = clock_->Now() + m_ackTimeout;
    // One turn of the CPU to the peer and the receive thread first: where
    // they share this CPU, the acknowledgement is often in when it comes
    // back, and neither sleep nor wake-up is paid; a spin would keep them off.
    hold.unlock();
    if (!Acknowledged()) sched_yield();
    if (clock_ == &CModelClock::System()) return SleepOnWord(system_deadline);
    hold.lock();
    return clock_->WaitUntil(hold, signalled_, deadline, [this] { return Acknowledged(); });
}

// The sender marks the word before it sleeps: a signal that comes between
// its look and its sleep changes the word, and the kernel's wait, which
// compares the word first, then returns at once.
bool CBaseNetStack::SleepOnWord(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        std::uint32_t seen = kAwaited;
        if (!ack_word_.compare_exchange_strong(seen, kSleeping) && seen == kAcknowledged) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Acknowledged();
        const long long left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        const timespec timeout{.tv_sec = static_cast<time_t>(left / 1'000'000'000),
                               .tv_nsec = static_cast<long>(left % 1'000'000'000)};
        quor::win::futex_wait(ack_word_, kSleeping, &timeout);
    }
}

void CBaseNetStack::ReleaseAckNotification() {
    {
        std::lock_guard<std::mutex> hold(state_mutex_);
        armed_ = false;
        ack_word_ = kAwaited;
        expected_ = -1;
    }
    send_lock_.unlock();
}
