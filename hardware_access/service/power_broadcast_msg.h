#pragma once
// The power-broadcast listener: a thread that owns a hidden top-level
// window, "OstranPowerBroadcastWindow", and hands every power-broadcast
// message it receives to the network model, which disconnects from the
// hardware on suspend and connects again on resume. Every query to suspend
// is granted. The owner outlives the listener and stops it while it does
// not hold "OstranMutex", since a broadcast being handled waits for it.
#include <memory>

#include "hardware_access/service/keldrin.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"

class CPowerBroadcastMsg : public PowerBroadcastListener {
public:
    static constexpr const char* kWindowTitle = "OstranPowerBroadcastWindow";

    // What the network model's start-up calls to make its listener.
    static std::unique_ptr<PowerBroadcastListener> Make(CKeldrin* owner);

    // Starts the listener thread; returns once it serves its window (or
    // found that it has none).
    explicit CPowerBroadcastMsg(CKeldrin* owner);
    ~CPowerBroadcastMsg() override;
    CPowerBroadcastMsg(const CPowerBroadcastMsg&) = delete;
    CPowerBroadcastMsg& operator=(const CPowerBroadcastMsg&) = delete;

    // Ends the listener's loop and waits for its thread.
    void StopThread();

private:
    static DWORD ThreadProc(LPVOID listener);
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void Run();

    CKeldrin* owner_;
    HANDLE thread_ = nullptr;
    DWORD thread_id_ = 0;
    HANDLE ready_ = nullptr;
    HWND window_ = nullptr;
};
