#include "instruments/transport/link/base_net_stack.h"

#include "instruments/transport/framework/trace.h"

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
    return clock_->WaitUntil(hold, signalled_, deadline, [this] { return acknowledged_; });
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
