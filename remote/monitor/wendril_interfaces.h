#pragma once
// The traffic monitor's interfaces (type library WENDRILLib).
//
// IWendrilObject is fed by the executive: states and status bytes are
// stored; while a viewer is connected every call also queues a monitor
// record, which the monitor's worker thread fires, in call order, to every
// viewer through _IKvMonitoringEvents. No call waits for a viewer. Viewers
// read the stored state through IKvMonitoring.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"
#include "remote/monitor/hestrin.h"

struct IWendrilObject : IUnknown {
    static constexpr IID iid = "{AD740D16-BCA2-42ED-8C2A-CFC96993FED8}"_guid;
    // [in] pointers: the monitor copies the strings.
    virtual HRESULT Initialize(BSTR* classId) = 0;
    virtual HRESULT RemoteState(VARIANT_BOOL bState) = 0;
    virtual HRESULT LockoutState(VARIANT_BOOL bState) = 0;
    // The end of a response: the collected response bytes, then a new line.
    virtual HRESULT NewMessage() = 0;
    // A byte array (VT_ARRAY | VT_UI1, one dimension), else E_INVALIDARG.
    virtual HRESULT MessageUnit(VARIANT bMsg) = 0;
    // Collected for the next NewMessage, at most 200 bytes per response.
    virtual HRESULT MessageUnitResponse(VARIANT bMsgResponse) = 0;
    virtual HRESULT MessageResult(BSTR* bResult) = 0;
    virtual HRESULT ConfigDescription(BSTR* bDescription) = 0;
    virtual HRESULT DeviceTrigger() = 0;
    virtual HRESULT StatusBytes(BYTE IEEE488_Stb, BYTE IEEE488_Sre) = 0;
    virtual HRESULT EventStatus(BYTE IEEE488_Esr, BYTE IEEE488_Ese) = 0;
    virtual HRESULT Clear() = 0;
    // Accepted and ignored.
    virtual HRESULT put_ActivateMonitoring(LONG newVal) = 0;
    // 1 while a viewer is connected or a watcher watches the ends, else 0.
    virtual HRESULT get_IsClientPresent(LONG* pVal) = 0;

protected:
    ~IWendrilObject() = default;
};

// The ends of program messages (each NewMessage) for a watcher in the
// monitor's own process. An end is told on the thread that reports it, not
// by the worker, so that a client waiting for its response is woken once.
// It has no proxy: a monitor in another process answers E_NOINTERFACE, and
// its viewers connect to _IKvMonitoringEvents instead.
struct IWendrilMessageEnds : IUnknown {
    static constexpr IID iid = "{ABB3AFC7-6FED-4B75-B736-0F585A8E7CEA}"_guid;
    // One more watcher, until UnwatchEnds: while one watches, the monitor is
    // viewed (get_IsClientPresent) and the executive reports its traffic.
    // The ends reported so far in *ends.
    virtual HRESULT WatchEnds(ULONGLONG* ends) = 0;
    virtual HRESULT UnwatchEnds() = 0;
    // Waits at most boundMs until `count` ends in all were reported: S_OK,
    // or S_FALSE when the bound passed; the ends reported in *ends.
    virtual HRESULT WaitForEnds(ULONGLONG count, DWORD boundMs, ULONGLONG* ends) = 0;

protected:
    ~IWendrilMessageEnds() = default;
};

struct IKvMonitoring : IDispatch {
    static constexpr IID iid = "{C47BCADA-AA8A-40DF-9ECC-A8070C476ABD}"_guid;
    virtual HRESULT get_Remote(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_Lockout(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_Description(BSTR* pVal) = 0;
    virtual HRESULT GetStatusBytes(BYTE* IEEE488_Stb, BYTE* IEEE488_Sre) = 0;
    virtual HRESULT GetEventStatus(BYTE* IEEE488_Esr, BYTE* IEEE488_Ese) = 0;

protected:
    ~IKvMonitoring() = default;
};

// Events to viewers.
struct _IKvMonitoringEvents : quor::com::DispInterface {
    static constexpr IID iid = "{94424E7D-C135-42DD-AB21-739E3FE728B7}"_guid;
};

struct IWendrilObjectAdmin : IUnknown {
    static constexpr IID iid = "{B1EA1628-9D9E-4A73-ADB4-09CAFCD0BC45}"_guid;
    virtual HRESULT get_AutostartMonitoring(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutostartMonitoring(VARIANT_BOOL newVal) = 0;
    // Starts no viewer: the monitor never does.
    virtual HRESULT DisplayMonitor() = 0;

protected:
    ~IWendrilObjectAdmin() = default;
};

inline constexpr CLSID CLSID_WendrilObjet = "{F93E651D-71CC-45A2-A9F2-E6F30B607252}"_guid;
inline constexpr GUID LIBID_WENDRILLib = "{F79A4161-0275-4D6A-AED4-D0AC6411F8EB}"_guid;

// The DISPIDs of _IKvMonitoringEvents.
enum MonitoringEvent : DISPID {
    kEventRemoteState = 1,
    kEventLockoutState = 2,
    kEventNewLine = 3,
    kEventCommand = 4,
    kEventResponse = 5,
    kEventCommandStatus = 6,
    kEventConfigDescription = 7,
    kEventClear = 8,
    kEventStatusBytes = 9,
    kEventEventStatus = 10,
};

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvMonitoring>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKvMonitoringEvents>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IWendrilObjectAdmin>();

// IWendrilObject's table describes it to the library; the executive calls
// it in its own process only, so it is not marshalled.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IWendrilObject>();

// Viewers run in processes of their own: what they read, the events they
// receive and the monitor's administration cross processes.
inline const quor::com::MarshalledInterfaces<IKvMonitoring, _IKvMonitoringEvents, IWendrilObjectAdmin>
    kMarshalledMonitoring;
