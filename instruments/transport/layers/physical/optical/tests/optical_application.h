#pragma once
// The module inventory in an application of its own (over the recording
// platform or the module peer) with a hardware-access client that records
// each LED call and can fail, and an interface manager: what the optical
// connector's applications need of their main application.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/link/inventory/tests/inventory_application.h"
#include "platform/com/com_error.h"

namespace optical_testing {

class LedRecorder : public VelmWrapperStub {
public:
    bool SetLaserLed(bool on) override {
        std::lock_guard hold(lock_);
        if (on == GetLaserLed()) return false;
        ++calls_;
        if (failing_) throw _com_error(E_FAIL);
        SetLaserLedState(on);
        changed_.notify_all();
        return true;
    }
    int Calls() {
        std::lock_guard hold(lock_);
        return calls_;
    }
    void SetFailing(bool failing) {
        std::lock_guard hold(lock_);
        failing_ = failing;
    }
    // True once the LED is `on`, 5 s at the most.
    bool WaitFor(bool on) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return GetLaserLed() == on; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool failing_ = false;
};

class OpticalApplication : public inventory_testing::InventoryApplication {
public:
    explicit OpticalApplication(bool over_peer) : InventoryApplication(over_peer) {
        SetVelmWrapper(&led);
        SetInterfaceManager(&interfaces);
    }
    LedRecorder led;
    quor::transport::ComInterfaceManager interfaces;
};

}  // namespace optical_testing
