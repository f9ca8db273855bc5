#pragma once
// How tests drive the event hub stand-in's hardware event channel.
//
// The hub hands out one channel of the hardware event set
// (kHardwareEventSet) per process. Each event is a method call on it with
// one VT_I4, the handle of a module or unit (IHardwareEvents); the channel
// records the event and the thread that fired it, in memory and as a line
// of <root>/logs/HardwareEvents.log:
//
//     ReservationStatusChanged 7 00000102 thread 4711
//     ModuleStatusChanged 6 00000102 thread 4711 failed 80004005
//
// Settings read from HKLM kEventManagerKey, for a process that a test
// starts (each a DWORD holding a failure HRESULT; missing or 0: none):
//   RefuseHub      creating the hub fails with it;
//   RefuseChannel  GetEventChannel fails with it, with error information;
//   FailEvents     every event fails with it (read when the channel is
//                  handed out).
//
// In the test's own process the hub answers IEventManagerSimulation:
//
//     CComQIPtr<IEventManagerSimulation> sim(hub);
//     sim->WaitForEvents(1, 5000);
//     EXPECT_EQ(hardware_event_log(sim)[0].substr(0, 27), "ReservationStatusChanged 7 ");
#include <string>
#include <vector>

#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/win/reg_key.h"

inline constexpr char16_t kEventManagerKey[] = u"SOFTWARE\\QUOR\\Simulation\\EventManager";

// The members of the hardware event channel: each takes a handle (VT_I4)
// and answers VT_ERROR, S_OK for an event taken.
struct IHardwareEvents : IDispatch {
    static constexpr IID iid = "{4B1E8F0C-2A7D-4C93-8E61-5F0A9D3B7C14}"_guid;
    virtual HRESULT ModuleAdded(LONG module, SCODE* result) = 0;
    virtual HRESULT ModuleRemoved(LONG module, SCODE* result) = 0;
    virtual HRESULT UnitAdded(LONG unit, SCODE* result) = 0;
    virtual HRESULT UnitRemoved(LONG unit, SCODE* result) = 0;
    virtual HRESULT ButtonPressed(LONG module, SCODE* result) = 0;
    virtual HRESULT ModuleStatusChanged(LONG module, SCODE* result) = 0;
    virtual HRESULT ReservationStatusChanged(LONG module, SCODE* result) = 0;

protected:
    ~IHardwareEvents() = default;
};

struct IEventManagerSimulation : IUnknown {
    static constexpr IID iid = "{4B1E8F0C-2A7D-4C93-8E61-5F0A9D3B7C15}"_guid;
    // From now on every event fails with `code` (S_OK: none fails).
    virtual HRESULT FailEvents(HRESULT code) = 0;
    // Each event is also given to `callback`'s Invoke (its DISPID, the one
    // VT_I4) on a thread of its own; the event waits for it at most
    // `wait_ms` milliseconds. Null: no callback.
    virtual HRESULT SetEventCallback(IDispatch* callback, LONG wait_ms) = 0;
    // Waits until `count` events have been recorded since the log was
    // cleared; S_FALSE when `milliseconds` pass first.
    virtual HRESULT WaitForEvents(LONG count, LONG milliseconds) = 0;
    // The process's events, one line each as in the log file, each ended by "\n".
    virtual HRESULT GetEventLog(BSTR* lines) = 0;
    virtual HRESULT ClearEventLog() = 0;

protected:
    ~IEventManagerSimulation() = default;
};

// Sets one of the settings above (0 removes the failure).
inline LONG set_event_manager_setting(const char16_t* name, HRESULT code) {
    CRegKey key;
    const LONG created = key.Create(HKEY_LOCAL_MACHINE, kEventManagerKey);
    if (created != ERROR_SUCCESS) return created;
    return key.SetDWORDValue(name, static_cast<DWORD>(code));
}

inline std::vector<std::string> hardware_event_log(IEventManagerSimulation* simulation) {
    BSTR text = nullptr;
    if (!simulation || FAILED(simulation->GetEventLog(&text))) return {};
    std::vector<std::string> lines = quor::com::lines_of(quor::com::bstr_view(text));
    SysFreeString(text);
    return lines;
}
