#pragma once
// A link clock whose sleeps pass at once and move it on; waits on events
// take real time. Frames stopped halfway then time out quickly.
#include <atomic>
#include <thread>

#include "platform/win/model_clock.h"

namespace dorvik_testing {

class FastClock : public CModelClock {
public:
    void Sleep(DWORD milliseconds) override {
        skipped_ += milliseconds;
        std::this_thread::yield();
    }
    unsigned long long Now() const override { return CModelClock::Now() + skipped_; }

private:
    std::atomic<unsigned long long> skipped_{0};
};

}  // namespace dorvik_testing
