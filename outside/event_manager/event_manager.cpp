/*
 * Implements an in-process event hub with two paths over one process-wide state. On the first,
 * subscribers name a source and give a sink, and fire_event invokes each sink whose source
 * matches. On the second, a client asks for a channel and calls a method on it for each hardware
 * event; the event is recorded in memory and in a log file, offered to a callback if one is set,
 * and answered with success or a preset failure. Both paths share one mutex, which is released
 * before a sink or callback is invoked.
 */
#include "outside/event_manager/event_manager.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/event_manager/event_manager_control.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/registrar.h"
#include "platform/win/machine_root.h"
#include "platform/win/thread.h"

namespace {

// The hardware events by DISPID (1 to 7).
constexpr std::array<std::string_view, 7> kEventNames = {
    "ModuleAdded",         "ModuleRemoved",       "UnitAdded",
    "UnitRemoved",         "ButtonPressed",       "ModuleStatusChanged",
    "ReservationStatusChanged"};

// Source named in the error information of refused channels and events; it is the same text as the
// registered ProgID.
constexpr char16_t kHubSource[] = u"QUOR.EventManager.1";

}  // namespace

// Subscribe alone has a dispatch identifier here; GetEventChannel has to be called through the
// interface itself.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEventManager>() {
    static const DispatchTable table{method(1, "Subscribe", &IEventManager::Subscribe)};
    return table;
}

// The name of an event stands at index DISPID minus 1, so 7 takes kEventNames[6]. The function
// record() uses the same rule, so the order of the names and these numbers must change together.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHardwareEvents>() {
    using I = IHardwareEvents;
    static const DispatchTable table{
        method(1, kEventNames[0], &I::ModuleAdded, {VT_I4, VT_ERROR}),
        method(2, kEventNames[1], &I::ModuleRemoved, {VT_I4, VT_ERROR}),
        method(3, kEventNames[2], &I::UnitAdded, {VT_I4, VT_ERROR}),
        method(4, kEventNames[3], &I::UnitRemoved, {VT_I4, VT_ERROR}),
        method(5, kEventNames[4], &I::ButtonPressed, {VT_I4, VT_ERROR}),
        method(6, kEventNames[5], &I::ModuleStatusChanged, {VT_I4, VT_ERROR}),
        method(7, kEventNames[6], &I::ReservationStatusChanged, {VT_I4, VT_ERROR}),
    };
    return table;
}

namespace quor::outside {
namespace {

// Owned jointly by the hub's list and the Subscription object handed to the client; it holds a
// reference on the sink.
struct Subscriber {
    std::u16string source;
    CComPtr<IDispatch> sink;
};

// The subscriptions of the process, oldest first, and what its hardware
// event channels do and have recorded.
struct Hub {
    std::mutex lock;
    std::vector<std::shared_ptr<Subscriber>> subscribers;

    // Signalled after each recorded event; WaitForEvents sleeps on it.
    std::condition_variable recorded;
    std::vector<std::string> events;  // the lines of the log since it was cleared
    // Read afresh at each event, so a change also reaches channels already handed out.
    HRESULT event_failure = S_OK;
    CComPtr<IDispatch> callback;
    DWORD callback_wait_ms = 0;
};
Hub& hub() {
    static Hub& h = *new Hub;  // events may still be fired while statics go
    return h;
}

// A failure setting of the test (kEventManagerKey); S_OK when none.
HRESULT setting(const char16_t* name) {
    CRegKey key;
    DWORD value = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, kEventManagerKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryDWORDValue(name, value) != ERROR_SUCCESS)
        return S_OK;
    // The bits are kept as they are: 0x80004005 becomes a negative HRESULT, which FAILED
    // recognises, and 0 reads as S_OK, the same as a missing value.
    return static_cast<HRESULT>(value);
}

std::string hex8(DWORD value) {
    // Eight digits and the terminating null; 0x102 gives "00000102" and a handle of -1 gives
    // "ffffffff".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Called under the hub's lock, which keeps the file in the same order as the lines in memory. The
// file is opened and closed for each line, so a reader sees an event as soon as it is recorded.
void append_to_file(const std::string& line) {
    std::error_code error;
    const std::filesystem::path folder = win::machine_root() / "logs";
    std::filesystem::create_directories(folder, error);
    std::ofstream file(folder / "HardwareEvents.log", std::ios::app | std::ios::binary);
    file << line << '\n';
}

// Gives the event to the test's callback on a thread of its own, and waits
// for it within the callback's bound; a late callback finishes on its own.
void call_back(IDispatch* callback, DWORD wait_ms, DISPID dispid, LONG handle) {
    struct Done {
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
    };
    // Shared with the thread, because after a timeout this function returns while the thread still
    // has to set the flag.
    auto done = std::make_shared<Done>();
    // The thread takes its own reference on the callback, so the hub may drop or replace its
    // pointer while the call is running.
    std::thread([done, target = CComPtr<IDispatch>(callback), dispid, handle] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        com::fire(target, dispid, handle);
        CoUninitialize();
        std::lock_guard hold(done->lock);
        done->done = true;
        done->wake.notify_all();
    }).detach();
    std::unique_lock hold(done->lock);
    // The predicate covers a callback that finished before the wait began, as well as spurious
    // wakeups. Whether the wait timed out is not reported, so a slow callback does not change the
    // event's answer.
    done->wake.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return done->done; });
}

// Records one event of the calling thread, and answers it as the test asked.
HRESULT record(DISPID dispid, LONG handle, SCODE* answer) {
    Hub& h = hub();
    HRESULT result = S_OK;
    CComPtr<IDispatch> callback;
    DWORD wait_ms = 0;
    {
        // Settings are copied under the lock and used after it. A callback that asked the hub for
        // its event log would otherwise block on the lock until the wait ran out.
        std::lock_guard hold(h.lock);
        result = h.event_failure;
        callback = h.callback;
        wait_ms = h.callback_wait_ms;
        std::string line = std::string(kEventNames[dispid - 1]) + " " + std::to_string(dispid) + " " +
                           hex8(static_cast<DWORD>(handle)) + " thread " + std::to_string(GetCurrentThreadId());
        // A refused event is recorded too, with its code at the end, as in " failed 80004005".
        if (FAILED(result)) line += " failed " + hex8(static_cast<DWORD>(result));
        append_to_file(line);
        h.events.push_back(std::move(line));
    }
    h.recorded.notify_all();
    // Refused events reach the callback as well, before the failure is returned.
    if (callback) call_back(callback, wait_ms, dispid, handle);
    // Set on the thread that fired the event, where its caller can fetch it; the answer is left
    // unwritten on this path.
    if (FAILED(result)) return com::set_error_info(IHardwareEvents::iid, kHubSource, u"The event was refused.", result);
    *answer = S_OK;
    return S_OK;
}

// A channel of the hardware event set; every channel of the process
// records into the one log of the hub.
class HardwareEventChannel : public com::ComObject<HardwareEventChannel, IHardwareEvents> {
public:
    // The number passed on is the method's DISPID in the dispatch table; if the two differed, the
    // event would be logged under another name.
    HRESULT ModuleAdded(LONG module, SCODE* result) override { return record(1, module, result); }
    HRESULT ModuleRemoved(LONG module, SCODE* result) override { return record(2, module, result); }
    HRESULT UnitAdded(LONG unit, SCODE* result) override { return record(3, unit, result); }
    HRESULT UnitRemoved(LONG unit, SCODE* result) override { return record(4, unit, result); }
    HRESULT ButtonPressed(LONG module, SCODE* result) override { return record(5, module, result); }
    HRESULT ModuleStatusChanged(LONG module, SCODE* result) override { return record(6, module, result); }
    HRESULT ReservationStatusChanged(LONG module, SCODE* result) override { return record(7, module, result); }
};

// Ends its subscription when its last reference is released.
class Subscription : public com::ComObject<Subscription, IUnknown> {
public:
    void Keep(std::shared_ptr<Subscriber> subscriber) { subscriber_ = std::move(subscriber); }
    // Compares pointers, so only this subscription goes, even if another has the same source and
    // sink. The object still holds its own share during the erase, so the sink is not released by
    // it under the lock.
    void FinalRelease() {
        std::lock_guard guard(hub().lock);
        std::erase(hub().subscribers, subscriber_);
    }

private:
    std::shared_ptr<Subscriber> subscriber_;
};

// Has no data members: each call works on the shared hub, so what is set through one object also
// governs events fired on a channel obtained from another.
class EventManagerObject
    : public com::ComObject<EventManagerObject, IEventManager, IEventManagerSimulation> {
public:
    static constexpr CLSID clsid = EventManager::clsid;

    // A failure returned here makes the creation of the object fail with that code.
    HRESULT FinalConstruct() { return setting(u"RefuseHub"); }

    HRESULT GetEventChannel(REFGUID event_set, IDispatch** channel) override {
        if (!channel) return E_POINTER;
        *channel = nullptr;
        if (event_set != kHardwareEventSet)
            return com::set_error_info(IEventManager::iid, kHubSource, u"The hub has no such event set.", E_INVALIDARG);
        if (HRESULT refused = setting(u"RefuseChannel"); FAILED(refused))
            return com::set_error_info(IEventManager::iid, kHubSource, u"The event channel is refused.", refused);
        {
            std::lock_guard hold(hub().lock);
            // Replaces whatever FailEvents set before, even with S_OK when the setting is missing.
            // A failure meant for this channel must therefore be set after the channel is
            // obtained, or come from the registry.
            hub().event_failure = setting(u"FailEvents");
        }
        return HardwareEventChannel::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(channel));
    }

    HRESULT Subscribe(BSTR source, IDispatch* sink, IUnknown** subscription) override {
        if (!subscription) return E_POINTER;
        *subscription = nullptr;
        if (!sink) return E_INVALIDARG;
        auto subscriber = std::make_shared<Subscriber>(Subscriber{std::u16string(com::bstr_view(source)), sink});
        CComPtr<Subscription> made;
        if (HRESULT hr = Subscription::CreateInstance(&made); FAILED(hr)) return hr;
        made->Keep(subscriber);
        {
            // Listed only once the Subscription exists and holds the same Subscriber; a failed
            // creation has returned by now, so no entry is left without an object to remove it.
            std::lock_guard guard(hub().lock);
            hub().subscribers.push_back(subscriber);
        }
        *subscription = made.Detach();
        return S_OK;
    }

    HRESULT FailEvents(HRESULT code) override {
        std::lock_guard hold(hub().lock);
        hub().event_failure = code;
        return S_OK;
    }
    HRESULT SetEventCallback(IDispatch* callback, LONG wait_ms) override {
        std::lock_guard hold(hub().lock);
        hub().callback = callback;
        // A negative wait counts as 0; cast directly, -1 would become 4294967295 milliseconds,
        // about 49 days.
        hub().callback_wait_ms = static_cast<DWORD>(std::max<LONG>(wait_ms, 0));
        return S_OK;
    }
    HRESULT WaitForEvents(LONG count, LONG milliseconds) override {
        std::unique_lock hold(hub().lock);
        // Counts the events since the last clear, not since this call, so a count already reached
        // returns at once.
        const bool reached = hub().recorded.wait_for(hold, std::chrono::milliseconds(std::max<LONG>(milliseconds, 0)),
                                                     [&] { return hub().events.size() >= static_cast<size_t>(count); });
        // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to notice the timeout.
        return reached ? S_OK : S_FALSE;
    }
    HRESULT GetEventLog(BSTR* lines) override {
        if (!lines) return E_POINTER;
        std::string text;
        {
            std::lock_guard hold(hub().lock);
            for (const std::string& line : hub().events) text += line + "\n";
        }
        *lines = SysAllocString(com::to_utf16(text).c_str());
        return *lines ? S_OK : E_OUTOFMEMORY;
    }
    // Empties the lines in memory only; the log file keeps its own.
    HRESULT ClearEventLog() override {
        std::lock_guard hold(hub().lock);
        hub().events.clear();
        return S_OK;
    }
};

// Read by both registration and unregistration, so the two work on the same entry.
const com::ClassRegistration kClasses[] = {{
    .clsid = EventManager::clsid,
    .description = "QUOR platform event manager",
    .prog_id = "QUOR.EventManager.1",
    .version_independent_prog_id = "QUOR.EventManager",
    .programmable = true,
    .threading_model = com::ThreadingModel::both,
    .type_library = std::nullopt,
}};

}  // namespace

// Needs no registered class, but FinalConstruct still runs, so the RefuseHub setting applies here
// too.
HRESULT create_event_manager(IEventManager** made) {
    return EventManagerObject::CreateInstance(IEventManager::iid, reinterpret_cast<void**>(made));
}

int fire_event(std::u16string_view source, DISPID dispid) {
    // Holds references of its own, so a sink whose subscription ends during the loop stays alive
    // and still gets this event.
    std::vector<CComPtr<IDispatch>> sinks;
    {
        std::lock_guard guard(hub().lock);
        for (const auto& s : hub().subscribers)
            if (s->source == source) sinks.push_back(s->sink);
    }
    // Called without the lock: a sink may subscribe or release from its event.
    for (const auto& sink : sinks) {
        DISPPARAMS none{};
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    // Counts the sinks called, whatever their Invoke returned.
    return static_cast<int>(sinks.size());
}

}  // namespace quor::outside

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::EventManagerObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::kClasses); }
