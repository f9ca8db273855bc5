/*
 * Implements the probe on top of counters and a log that the whole process shares. Making a probe
 * raises the count of live ones and its final release lowers it, which signals the host's event at
 * zero. Setting the number stores it and fires the event to the sinks; the gauge values, the
 * scaling and the enumerator all read that same number. Publishing registers the object in the
 * running object table under a prefixed moniker, and the moniker class can also rebuild such a
 * name from its text.
 */
#pragma once
// The probe object of the test local server; the benchmark of calls across
// processes makes one in its own process too, to compare.
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/call_context.h"
#include "platform/com/class_factory.h"
#include "platform/com/enumerator.h"
#include "platform/com/errorinfo.h"
#include "platform/com/marshal.h"
#include "platform/com/moniker.h"
#include "platform/com/task_memory.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/local_server/probe_interfaces.h"
#include "platform/com/variant.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

namespace quor::probe {

using namespace quor::com;

// "Quor.ProbeName:<name>": binds to the object running under it.
class ProbeName : public ComObject<ProbeName, RunningObjectName, IParseDisplayName> {
public:
    static constexpr CLSID clsid = kProbeNameClass;
    static constexpr std::u16string_view kPrefix = u"Quor.ProbeName:";

    // A nameless instance is enough to parse with: ParseDisplayName makes a second object that
    // carries the name.
    ProbeName() = default;
    explicit ProbeName(std::u16string name) : name_(std::move(name)) {}

    using RunningObjectName::ParseDisplayName;
    // Takes the whole text or nothing: "Quor.ProbeName:abc" gives a moniker named "abc" with 18
    // characters eaten, and the prefix alone gives an empty name. The prefix is compared case by
    // case, and a text without it gets MK_E_SYNTAX with a null moniker and eaten left as it was.
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!name || !eaten || !out) return E_POINTER;
        *out = nullptr;
        const std::u16string_view text(name);
        if (!text.starts_with(kPrefix)) return MK_E_SYNTAX;
        CComPtr<ProbeName> made;
        const HRESULT created = ComObject::CreateInstance(&made.p, std::u16string(text.substr(kPrefix.size())));
        if (FAILED(created)) return created;
        *eaten = static_cast<ULONG>(text.size());
        *out = made.Detach();
        return S_OK;
    }
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = clsid;
        return S_OK;
    }

private:
    // Puts back the prefix that parsing cut off, so a moniker made by Publish and one parsed from
    // text run under the same name.
    std::u16string RunningName() const override { return std::u16string(kPrefix) + name_; }

    std::u16string name_;
};

inline std::string describe(const CallerIdentity& caller) {
    switch (caller.kind) {
        case CallerIdentity::Kind::InProcess:
            return "InProcess";
        case CallerIdentity::Kind::Process:
            return "Process " + std::to_string(caller.process_id);
        // The one kind that also reports its link id; it leaves the switch for the return at the
        // end.
        case CallerIdentity::Kind::RemoteLink:
            break;
    }
    return "RemoteLink " + std::to_string(caller.process_id) + " " + std::to_string(caller.link_id);
}

// The clients whose end this process was told of, when it records them.
inline std::mutex g_ended_lock;
inline std::string g_ended;
// Until this has been called, g_ended stays empty. The handler takes the lock because
// get_EndedClients may be reading the text on another thread.
inline void record_ended_clients() {
    AddClientEndedHandler([](const CallerIdentity& client) {
        std::lock_guard hold(g_ended_lock);
        g_ended += describe(client) + "\n";
    });
}

// Counts every probe in the process, spawned ones included, not just those a client activated.
inline std::atomic<LONG> g_probes{0};
inline std::atomic<LONG> g_holding{0};
inline HANDLE g_last_gone = nullptr;  // set when the last probe goes, when there is one

class Probe
    : public ComObject<Probe, IProbe, IProbeGauge, ISupportErrorInfo, ConnectionPoints<_IProbeEvents, _IProbeAlarms>> {
public:
    Probe() { ++g_probes; }
    void FinalRelease() {
        // The result of the decrement itself is tested, so when several probes go at once only the
        // one that reaches zero signals.
        if (--g_probes == 0 && g_last_gone) SetEvent(g_last_gone);
    }

    HRESULT get_Number(LONG* value) override {
        *value = number_;
        return S_OK;
    }
    HRESULT put_Number(LONG value) override {
        number_ = value;
        // Fired after the store, so a sink that reads Number back sees the new value. Setting the
        // same value again fires too. The 1 is the DISPID of NumberChanged in the table of
        // _IProbeEvents.
        connection_point<_IProbeEvents>().fire(1, value);
        return S_OK;
    }
    HRESULT get_Limit(LONG* limit) override {
        *limit = number_ + 1000;
        return S_OK;
    }
    HRESULT get_Twice(LONG* twice) override {
        *twice = number_ * 2;
        return S_OK;
    }
    HRESULT Scale(DOUBLE factor, FLOAT offset, DOUBLE* result) override {
        *result = number_ * factor + offset;
        return S_OK;
    }
    HRESULT Negate(VARIANT_BOOL flag, VARIANT_BOOL* result) override {
        *result = flag ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    // The length comes from the BSTR and not from a terminator, so null characters inside the text
    // survive.
    HRESULT Echo(BSTR text, BSTR* copy) override {
        *copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        return S_OK;
    }
    // The text is [in, out]: the string that came in is freed here and the caller owns the new
    // one. A null text has length 0 and comes back as an empty string.
    HRESULT Reverse(BSTR* text, LONG* length) override {
        const UINT size = SysStringLen(*text);
        BSTR reversed = SysAllocStringLen(nullptr, size);
        for (UINT i = 0; i < size; ++i) reversed[i] = (*text)[size - 1 - i];
        // Freed only now, since the loop above still reads from it.
        SysFreeString(*text);
        *text = reversed;
        *length = static_cast<LONG>(size);
        return S_OK;
    }
    // VariantCopy clears its destination first, so copy must arrive as an initialized VARIANT.
    HRESULT Mirror(VARIANT value, VARIANT* copy) override { return VariantCopy(copy, &value); }
    HRESULT Sum(SAFEARRAY* values, DOUBLE* total) override {
        *total = 0;
        if (!values || SafeArrayGetDim(values) != 1) return E_INVALIDARG;
        LONG low = 0;
        // With high below low the loop does not run, so an empty array sums to 0.
        LONG high = -1;
        SafeArrayGetLBound(values, 1, &low);
        SafeArrayGetUBound(values, 1, &high);
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(values, &vt);
        for (LONG i = low; i <= high; ++i) {
            VARIANT element;
            VariantInit(&element);
            // An array of VARIANTs hands out whole VARIANTs, type included. Any other array hands
            // out the bare value, so the type is set by hand and the value goes straight into the
            // union.
            if (vt == VT_VARIANT) {
                SafeArrayGetElement(values, &i, &element);
            } else {
                element.vt = vt;
                SafeArrayGetElement(values, &i, &element.llVal);
            }
            // Converted in place, so numeric text counts too: VARIANTs holding 1, "2.5" and 3 sum
            // to 6.5. An element that cannot become a number ends the sum with that error, after
            // it has been cleared.
            const HRESULT changed = VariantChangeType(&element, &element, 0, VT_R8);
            if (SUCCEEDED(changed)) *total += element.dblVal;
            VariantClear(&element);
            if (FAILED(changed)) return changed;
        }
        return S_OK;
    }
    HRESULT Series(LONG count, SAFEARRAY** values) override {
        if (count < 0) return E_INVALIDARG;
        *values = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
        // Index and value differ by one: count 3 stores 1, 2, 3 at indices 0 to 2, and count 0
        // leaves an empty array.
        for (LONG i = 0; i < count; ++i) {
            LONG value = i + 1;
            SafeArrayPutElement(*values, &i, &value);
        }
        return S_OK;
    }
    HRESULT Fail(LONG code, BSTR text) override {
        // The code travels as a signed LONG and is cast back to the same bits: -2147467259 is
        // E_FAIL (0x80004005).
        return set_error_info(IProbe::iid, u"Quor.Probe", text ? text : u"", static_cast<HRESULT>(code));
    }
    HRESULT get_ProcessId(LONG* id) override {
        *id = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT get_ThreadId(LONG* id) override {
        *id = static_cast<LONG>(GetCurrentThreadId());
        return S_OK;
    }
    // The caller receives the only reference. The child counts in g_probes like any other, so it
    // keeps the count above zero after its parent has gone.
    HRESULT Spawn(IProbe** child) override {
        CComPtr<Probe> made;
        const HRESULT created = Probe::CreateInstance(&made.p);
        if (FAILED(created)) return created;
        *child = made.Detach();
        return S_OK;
    }
    // Calls back into the caller while its own call is still open; the HRESULT of Notify is handed
    // on as it is.
    HRESULT Visit(IProbeCallback* callback, LONG value, LONG* answer) override {
        if (!callback) return E_POINTER;
        return callback->Notify(value, answer);
    }
    HRESULT Hold(LONG milliseconds) override {
        ++g_holding;
        // Nobody else has this event and it is never set, so the wait runs its full time. A value
        // of -1 becomes INFINITE.
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, static_cast<DWORD>(milliseconds));
        CloseHandle(never);
        --g_holding;
        return S_OK;
    }
    // "abc" gives "a" and "bc"; "a" gives "a" and an empty rest. The tests for an empty text keep
    // size() - 1 from wrapping around.
    HRESULT Split(BSTR text, BSTR* head, BSTR* rest) override {
        const std::u16string_view whole = quor::com::bstr_view(text);
        *head = SysAllocStringLen(whole.data(), whole.empty() ? 0 : 1);
        *rest = SysAllocStringLen(whole.data() + (whole.empty() ? 0 : 1),
                                  static_cast<UINT>(whole.empty() ? 0 : whole.size() - 1));
        return S_OK;
    }
    HRESULT get_Holding(LONG* count) override {
        *count = g_holding.load();
        return S_OK;
    }
    HRESULT get_Objects(LONG* count) override {
        *count = g_probes.load();
        return S_OK;
    }
    HRESULT Disconnect() override { return CoDisconnectObject(GetUnknown(), 0); }
    HRESULT Keep(IProbe* other) override {
        std::lock_guard lock(kept_lock_);
        kept_ = other;
        return S_OK;
    }
    HRESULT Take(IProbe** other) override {
        std::lock_guard lock(kept_lock_);
        *other = kept_.Detach();
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** values) override {
        std::vector<LONG> numbers;
        // The values are gathered now, so a later change of Number does not alter this enumerator.
        // Zero or a negative number gives an empty one.
        for (LONG i = 1; i <= number_; ++i) numbers.push_back(i);
        CComPtr<IEnumVARIANT> made;
        const HRESULT created = CreateEnumerator(numbers, &made);
        return FAILED(created) ? created : made.QueryInterface(values);
    }
    HRESULT get_Caller(BSTR* caller) override {
        *caller = bstr_from_utf8(describe(CurrentCaller()));
        return *caller ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_EndedClients(BSTR* clients) override {
        std::lock_guard hold(g_ended_lock);
        *clients = bstr_from_utf8(g_ended);
        return *clients ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Publish(BSTR name, VARIANT_BOOL shown) override {
        share_running_object_table();
        CComPtr<IRunningObjectTable> table;
        const HRESULT found = GetRunningObjectTable(0, &table);
        if (FAILED(found)) return found;
        // Revoking goes by the cookie kept from the registration; the name is not looked at.
        if (!shown) {
            const HRESULT revoked = table->Revoke(published_);
            published_ = 0;
            return revoked;
        }
        CComPtr<ProbeName> moniker;
        const HRESULT made = ProbeName::ComObject::CreateInstance(&moniker.p, std::u16string(name ? name : u""));
        // Flags of 0 do not ask for ROTFLAGS_REGISTRATIONKEEPSALIVE, so being published is not
        // meant to keep the probe alive.
        return FAILED(made) ? made : table->Register(0, GetUnknown(), moniker, &published_);
    }

private:
    // Atomic because calls in the multithreaded apartment can arrive on several threads at once.
    std::atomic<LONG> number_{0};
    DWORD published_ = 0;
    // Guards kept_, where changing the pointer and its reference must happen as one step.
    std::mutex kept_lock_;
    CComPtr<IProbe> kept_;
};

}  // namespace quor::probe
