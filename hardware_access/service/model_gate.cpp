/*
 * Counts the calls under way under one mutex: a Pass adds itself unless the gate is closed, and
 * Close waits for the count to reach zero.
 */
#include "hardware_access/service/model_gate.h"

CModelGate::Pass::Pass(CModelGate* gate) : gate_(gate), open_(true) {
    if (!gate_) return;
    std::lock_guard hold(gate_->mutex_);
    open_ = !gate_->closed_;
    if (open_) ++gate_->under_way_;
}

CModelGate::Pass::~Pass() {
    if (!gate_ || !open_) return;
    std::lock_guard hold(gate_->mutex_);
    if (--gate_->under_way_ == 0) gate_->left_.notify_all();
}

bool CModelGate::Close(std::chrono::milliseconds bound) {
    std::unique_lock hold(mutex_);
    closed_ = true;
    // Waiting releases the mutex, so passes can still leave.
    return left_.wait_for(hold, bound, [this] { return under_way_ == 0; });
}
