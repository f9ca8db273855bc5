// The watch thread on a clock the test advances: the flash step every
// cycle, the watch pass in the 92nd cycle and every 91 after, and the end of
// the thread at the first failing call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "hardware_access/model/watch_task.h"
#include "platform/com/object.h"

namespace {

using namespace std::chrono_literals;

class FakeWatch : public quor::com::ComObject<FakeWatch, IHaWatch> {
public:
    HRESULT Flash() override {
        const int n = ++flashes;
        return n == failing_flash ? E_FAIL : S_OK;
    }
    HRESULT Watch() override {
        std::lock_guard lock(mutex);
        watched_after.push_back(flashes);
        return S_OK;
    }

    std::atomic<int> flashes{0};
    int failing_flash = 0;
    std::mutex mutex;
    // The number of flash steps made before each watch pass.
    std::vector<int> watched_after;
};

// An object that does not give out its watch interface.
class Plain : public quor::com::ComObject<Plain, IHaWatch> {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid == IHaWatch::iid) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, out);
    }
    HRESULT Flash() override { return S_OK; }
    HRESULT Watch() override { return S_OK; }
};

class WatchTaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FakeWatch::CreateInstance(&watch_), S_OK); }

    // One cycle: the thread is asleep, the clock passes its wake-up time.
    void cycle() {
        ASSERT_TRUE(clock_.WaitForSleepers(1));
        clock_.Advance(CWatchTask::kCycleMilliseconds);
    }
    // Stops the task on another thread, advancing the clock until it returns.
    bool stop_within_bound(CWatchTask& task, bool advance) {
        auto stopped = std::async(std::launch::async, [&] { task.Stop(); });
        for (int i = 0; i < 50; ++i) {
            if (stopped.wait_for(100ms) == std::future_status::ready) return true;
            if (advance) clock_.Advance(CWatchTask::kCycleMilliseconds);
        }
        return false;
    }

    CManualClock clock_;
    CComPtr<FakeWatch> watch_;
};

TEST_F(WatchTaskTest, TheFirstWatchComesInThe92ndCycleAndThenEvery91) {
    CWatchTask task(watch_, clock_);
    task.Start();
    ASSERT_TRUE(clock_.WaitForSleepers(1));
    EXPECT_EQ(watch_->flashes, 0);
    for (int i = 0; i < 183; ++i) cycle();
    ASSERT_TRUE(clock_.WaitForSleepers(1));
    EXPECT_EQ(watch_->flashes, 183);
    {
        std::lock_guard lock(watch_->mutex);
        EXPECT_EQ(watch_->watched_after, (std::vector<int>{92, 183}));
    }
    EXPECT_TRUE(stop_within_bound(task, true));
}

TEST_F(WatchTaskTest, AFailingFlashEndsTheThreadAndStopReturnsAtOnce) {
    watch_->failing_flash = 3;
    CWatchTask task(watch_, clock_);
    task.Start();
    for (int i = 0; i < 3; ++i) cycle();
    // The thread does not sleep again; without advancing the clock Stop returns.
    EXPECT_FALSE(clock_.WaitForSleepers(1, 200ms));
    EXPECT_TRUE(stop_within_bound(task, false));
    EXPECT_EQ(watch_->flashes, 3);
    std::lock_guard lock(watch_->mutex);
    EXPECT_TRUE(watch_->watched_after.empty());
}

TEST_F(WatchTaskTest, StopIsHarmlessUnstartedOrTwiceAndTheTaskHoldsTheObject) {
    {
        CWatchTask idle(watch_, clock_);
        idle.Stop();
        idle.Stop();
    }
    CWatchTask task(watch_, clock_);
    task.Start();
    cycle();
    // Asleep again, so the woken cycle has flashed before the stop is asked.
    ASSERT_TRUE(clock_.WaitForSleepers(1));
    EXPECT_TRUE(stop_within_bound(task, true));
    EXPECT_TRUE(stop_within_bound(task, false));
    const int flashes = watch_->flashes;
    EXPECT_GE(flashes, 1);
    clock_.Advance(10 * CWatchTask::kCycleMilliseconds);
    EXPECT_EQ(watch_->flashes, flashes);
}

TEST_F(WatchTaskTest, AnObjectWithoutTheWatchInterfaceEndsTheThreadAtItsFirstCycle) {
    CComPtr<Plain> plain;
    ASSERT_EQ(Plain::CreateInstance(&plain), S_OK);
    CWatchTask task(plain, clock_);
    task.Start();
    cycle();
    EXPECT_FALSE(clock_.WaitForSleepers(1, 200ms));
    EXPECT_TRUE(stop_within_bound(task, false));
}

}  // namespace
