#include "instruments/transport/link/base_net_stack.h"

#include <chrono>

#include "instruments/transport/framework/trace.h"

namespace {

constexpr auto kSpin = std::chrono::microseconds(150);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

bool CBaseNetStack::initAckNotification(std::uint32_t expected) {
    send_lock_.lock();
    std::lock_guard<std::mutex> hold(state_mutex_);
    if (armed_) {
        TraceError("CBaseNetStack::initAckNotification, m_event.hAckEvent != NULL");
        send_lock_.unlock();
        return false;
    }
    armed_ = true;
    acknowledged_ = false;
    expected_ = expected;
    return true;
}

bool CBaseNetStack::SignalAck(std::uint32_t number) {
    {
        std::lock_guard<std::mutex> hold(state_mutex_);
        if (!armed_ || expected_ != static_cast<std::int64_t>(number)) return false;
        acknowledged_ = true;
    }
    signalled_.notify_all();
    return true;
}

bool CBaseNetStack::WaitForAck() {
    std::unique_lock<std::mutex> hold(state_mutex_);
    if (!armed_) return false;
    const unsigned long long deadline = clock_->Now() + m_ackTimeout;
    hold.unlock();
    const auto spun = std::chrono::steady_clock::now() + kSpin;
    while (!acknowledged_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spun) Relax();
    hold.lock();
    return clock_->WaitUntil(hold, signalled_, deadline, [this] { return acknowledged_.load(); });
}

void CBaseNetStack::ReleaseAckNotification() {
    {
        std::lock_guard<std::mutex> hold(state_mutex_);
        armed_ = false;
        acknowledged_ = false;
        expected_ = -1;
    }
    send_lock_.unlock();
}
