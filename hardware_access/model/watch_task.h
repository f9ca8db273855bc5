#pragma once
// The watch thread of a connection: every 350 ms it has the service object
// advance the flashing displays, and every 91st cycle run a watch pass over
// the cards. A failing call ends the thread, silently, until the next
// connection makes a new task.
#include <atomic>

#include "hardware_access/model/ha_watch.h"
#include "platform/win/model_clock.h"
#include "platform/com/com_ptr.h"
#include "platform/win/handle.h"

class CWatchTask {
public:
    static constexpr DWORD kCycleMilliseconds = 350;
    // Cycles after which a watch pass follows the flash step.
    static constexpr int kWatchAfter = 90;

    // Asks `object` for IHaWatch; an object without it leaves the task
    // without one (the thread then ends at its first cycle), any other
    // refusal is raised. The thread is not started.
    explicit CWatchTask(IUnknown* object, CModelClock& clock = CModelClock::System());
    ~CWatchTask();
    CWatchTask(const CWatchTask&) = delete;
    CWatchTask& operator=(const CWatchTask&) = delete;

    void Start();
    // Waits for the thread to end; does nothing when none runs. It is called
    // without the object's lock held, which the thread may be waiting for.
    void Stop();

private:
    static DWORD Run(LPVOID parameter);
    void Loop();

    HANDLE thread_ = nullptr;
    CComPtr<IHaWatch> watch_;
    std::atomic<bool> stop_requested_{false};
    CModelClock& clock_;
};
