#include "instruments/transport/link/base_net_stack.h"

#include <sched.h>

#include "instruments/transport/runtime/trace.h"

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
    // One turn of the CPU to the peer and the receive thread first: where
    // they share this CPU, the acknowledgement is often in when it comes
    // back, and neither sleep nor wake-up is paid; a spin would keep them off.
    hold.unlock();
    if (!acknowledged_.load(std::memory_order_acquire)) sched_yield();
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
