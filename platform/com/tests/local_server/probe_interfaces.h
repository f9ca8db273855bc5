#pragma once
// The test local server's interfaces and names, shared by the server
// program and the tests that call it from another process.
//
// A probe (ProgID "Quor.Probe", or "Quor.ProbeSta" for the server whose
// objects live in a single-threaded apartment) answers with every kind of
// argument that travels between processes and fires NumberChanged(value)
// to the sinks of _IProbeEvents when its Number is set; the server program
// ends when its last probe is released. It has a second connection point,
// for _IProbeAlarms, which it never fires: so that a client enumerating the
// points sees more than one.
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// Implemented by the caller; the probe calls it back.
struct IProbeCallback : IUnknown {
    static constexpr IID iid = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6071}"_guid;
    virtual HRESULT Notify(LONG value, LONG* answer) = 0;

protected:
    ~IProbeCallback() = default;
};

struct IProbe : IDispatch {
    static constexpr IID iid = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6072}"_guid;
    virtual HRESULT get_Number(LONG* value) = 0;
    virtual HRESULT put_Number(LONG value) = 0;
    // Number * factor + offset.
    virtual HRESULT Scale(DOUBLE factor, FLOAT offset, DOUBLE* result) = 0;
    virtual HRESULT Negate(VARIANT_BOOL flag, VARIANT_BOOL* result) = 0;
    // The text as it came, a null BSTR staying null.
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;
    // Replaces the text with itself reversed and answers its length.
    virtual HRESULT Reverse(BSTR* text, LONG* length) = 0;
    // The value back, as it came.
    virtual HRESULT Mirror(VARIANT value, VARIANT* copy) = 0;
    // The sum of a one-dimensional array of numbers (or of VARIANTs holding them).
    virtual HRESULT Sum(SAFEARRAY* values, DOUBLE* total) = 0;
    // 1, 2, ... count as an array of VT_I4.
    virtual HRESULT Series(LONG count, SAFEARRAY** values) = 0;
    // Fails with `code`, with error information whose description is `text`.
    virtual HRESULT Fail(LONG code, BSTR text) = 0;
    virtual HRESULT get_ProcessId(LONG* id) = 0;
    // The thread that serves the call.
    virtual HRESULT get_ThreadId(LONG* id) = 0;
    // A new probe.
    virtual HRESULT Spawn(IProbe** child) = 0;
    // Calls callback->Notify(value) and answers what it answered.
    virtual HRESULT Visit(IProbeCallback* callback, LONG value, LONG* answer) = 0;
    // Keeps the call for up to `milliseconds`.
    virtual HRESULT Hold(LONG milliseconds) = 0;
    // The probes alive in the server.
    virtual HRESULT get_Objects(LONG* count) = 0;
    // Ends this probe's export: its callers get RPC_E_DISCONNECTED.
    virtual HRESULT Disconnect() = 0;
    // Registers the probe in the shared running object table under
    // "Quor.ProbeName:<name>" (or revokes that registration).
    virtual HRESULT Publish(BSTR name, VARIANT_BOOL shown) = 0;
    // Keeps another probe; Take hands it back and keeps it no longer.
    virtual HRESULT Keep(IProbe* other) = 0;
    virtual HRESULT Take(IProbe** other) = 0;
    // Who made this call, and the clients whose end the server was told
    // of, one a line: "InProcess", "Process <pid>", "RemoteLink <pid> <link>".
    virtual HRESULT get_Caller(BSTR* caller) = 0;
    virtual HRESULT get_EndedClients(BSTR* clients) = 0;
    // An IEnumVARIANT over 1, 2, ... Number.
    virtual HRESULT get__NewEnum(IUnknown** values) = 0;
    // The calls of Hold under way in the server.
    virtual HRESULT get_Holding(LONG* count) = 0;
    // The text's first character and the rest, as plain [out] values.
    virtual HRESULT Split(BSTR text, BSTR* head, BSTR* rest) = 0;

protected:
    ~IProbe() = default;
};

// A second dual interface of the probe: DISPID 1 is IProbe's too, 30 its own.
struct IProbeGauge : IDispatch {
    static constexpr IID iid = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6078}"_guid;
    // Number + 1000.
    virtual HRESULT get_Limit(LONG* limit) = 0;
    // Number * 2.
    virtual HRESULT get_Twice(LONG* twice) = 0;

protected:
    ~IProbeGauge() = default;
};

struct _IProbeEvents : quor::com::DispInterface {
    static constexpr IID iid = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6075}"_guid;
};

struct _IProbeAlarms : quor::com::DispInterface {
    static constexpr IID iid = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6077}"_guid;
};

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<_IProbeEvents>() {
    static const DispatchTable table{event<LONG>(1, "NumberChanged")};
    return table;
}

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<_IProbeAlarms>() {
    static const DispatchTable table{event<LONG>(1, "Alarm")};
    return table;
}

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IProbeCallback>() {
    static const DispatchTable table{method(1, "Notify", &IProbeCallback::Notify)};
    return table;
}

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IProbe>() {
    static const DispatchTable table{
        prop_get(1, "Number", &IProbe::get_Number),
        prop_put(1, "Number", &IProbe::put_Number),
        method(2, "Scale", &IProbe::Scale),
        method(3, "Negate", &IProbe::Negate, {VT_BOOL, VT_BOOL}),
        method(4, "Echo", &IProbe::Echo),
        method(5, "Reverse", &IProbe::Reverse),
        method(6, "Mirror", &IProbe::Mirror),
        method(7, "Sum", &IProbe::Sum),
        method(8, "Series", &IProbe::Series),
        method(9, "Fail", &IProbe::Fail),
        prop_get(10, "ProcessId", &IProbe::get_ProcessId),
        prop_get(11, "ThreadId", &IProbe::get_ThreadId),
        method(12, "Spawn", &IProbe::Spawn),
        method(13, "Visit", &IProbe::Visit),
        method(14, "Hold", &IProbe::Hold),
        prop_get(15, "Objects", &IProbe::get_Objects),
        method(16, "Disconnect", &IProbe::Disconnect),
        method(17, "Publish", &IProbe::Publish, {VT_BSTR, VT_BOOL}),
        method(18, "Keep", &IProbe::Keep),
        method(19, "Take", &IProbe::Take),
        prop_get(21, "Caller", &IProbe::get_Caller),
        prop_get(22, "EndedClients", &IProbe::get_EndedClients),
        prop_get(DISPID_NEWENUM, "_NewEnum", &IProbe::get__NewEnum),
        prop_get(20, "Holding", &IProbe::get_Holding),
        method_with_outs(23, "Split", &IProbe::Split),
    };
    return table;
}

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IProbeGauge>() {
    static const DispatchTable table{prop_get(1, "Limit", &IProbeGauge::get_Limit),
                                     prop_get(30, "Twice", &IProbeGauge::get_Twice)};
    return table;
}

inline const quor::com::MarshalledInterfaces<IProbe, IProbeGauge, IProbeCallback, _IProbeEvents, _IProbeAlarms>
    kProbeInterfaces;

namespace quor::probe {

inline constexpr CLSID kProbeClass = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6073}"_guid;
inline constexpr CLSID kStaProbeClass = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6074}"_guid;
inline constexpr const char* kProbeProgId = "Quor.Probe";
inline constexpr const char* kStaProbeProgId = "Quor.ProbeSta";
// The monikers "Quor.ProbeName:<name>" of published probes.
inline constexpr CLSID kProbeNameClass = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6076}"_guid;
inline constexpr const char* kProbeNameProgId = "Quor.ProbeName";

}  // namespace quor::probe
