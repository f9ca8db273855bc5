#pragma once
// An observer told once the module's update of an object arrived, for the
// link's tools and tests: register it on the object, then Wait.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "instruments/transport/runtime/observer.h"

class UpdateArrival : public Observer {
public:
    void Update(Subject*, Argument*) override {
        std::lock_guard<std::mutex> hold(mutex_);
        arrived_ = true;
        changed_.notify_all();
    }
    // True once an update arrived, within five seconds.
    bool Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return arrived_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
};
