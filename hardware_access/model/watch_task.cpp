/*
 * Runs the flash and watch steps of a service object on a thread that Start creates and Stop
 * joins. Loop sleeps first, then calls Flash and, at intervals, Watch; a refused call is thrown
 * out of Loop and caught in Run, which ends the thread.
 */
#include "hardware_access/model/watch_task.h"

#include "common/report_error/report_error.h"
#include "platform/com/activation.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

CWatchTask::CWatchTask(IUnknown* object, CModelClock& clock) : clock_(clock) {
    if (!object) return;
    const HRESULT hr = object->QueryInterface(IHaWatch::iid, reinterpret_cast<void**>(&watch_));
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
}

CWatchTask::~CWatchTask() {
    // The thread uses watch_, so it has to end before the pointer is released.
    Stop();
    watch_ = nullptr;
}

void CWatchTask::Start() {
    stop_requested_ = false;
    thread_ = CreateThread(nullptr, 0, &CWatchTask::Run, this, 0, nullptr);
    if (!thread_) QuorReportError::RaiseError(E_OUTOFMEMORY);
}

void CWatchTask::Stop() {
    if (!thread_) return;
    stop_requested_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD CWatchTask::Run(LPVOID parameter) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        static_cast<CWatchTask*>(parameter)->Loop();
    } catch (...) {
        // Flashing and watching stop until the next connection.
    }
    CoUninitialize();
    return 0;
}

void CWatchTask::Loop() {
    int cycle = 0;
    while (!stop_requested_) {
        clock_.Sleep(kCycleMilliseconds);
        // A stop asked for during the sleep is not kept waiting for the
        // object lock that the calls below take.
        if (stop_requested_) break;
        if (!watch_) QuorReportError::RaiseError(E_POINTER);
        if (const HRESULT hr = watch_->Flash(); FAILED(hr)) _com_issue_errorex(hr, watch_, IHaWatch::iid);
        // The first Watch follows the 92nd Flash, when cycle is 91. The reset and the increment
        // below leave cycle at 1, so later passes come 91 cycles apart.
        if (cycle > kWatchAfter) {
            if (const HRESULT hr = watch_->Watch(); FAILED(hr)) _com_issue_errorex(hr, watch_, IHaWatch::iid);
            cycle = 0;
        }
        ++cycle;
    }
}
