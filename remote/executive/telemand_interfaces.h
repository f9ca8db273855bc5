/*
 * Fixes the binary contract between the executive's main object and its clients: class and
 * interface identifiers, vtable order and DISPIDs. The two IDispatch-derived interfaces can be
 * called through the vtable or, by way of their dispatch tables, through Invoke; the events travel
 * through Invoke only. A client creates the object, initialises the subsystem and asks the same
 * object for the SCPI access. Callers and object may be built separately, so identifiers, method
 * order and parameter types have to change on both sides together.
 */
#pragma once
// The executive main object's interfaces (type library MorvaneLib): the
// platform's IKvTelemand, the clients' SCPI access IGorsatt and its events.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"
#include "platform/com/object.h"
#include "remote/executive/executive_interfaces.h"

namespace MorvaneLib {

inline constexpr CLSID CLSID_KvMain = "{85CF047D-A6E8-4687-95F6-56DC547DFD6A}"_guid;
inline constexpr CLSID CLSID_Gorsatt = "{8D9D529B-22C5-4BCE-9C88-8F2D123C8143}"_guid;
inline constexpr char kKvMainProgId[] = "QUOR.Morvane.KvMain.1";
// The same text as kKvMainProgId in UTF-16; the two have to be changed together.
inline constexpr char16_t kKvMainSource[] = u"QUOR.Morvane.KvMain.1";
// The monitor's display name that the executive hands out.
inline constexpr char16_t kMonitorDisplayName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";

// The numbers beside the methods are vtable slots: IUnknown takes 0 to 2 and IDispatch 3 to 6, so
// the first method here is slot 7. Inserting or reordering a method shifts the later slots and
// breaks clients already built.
struct IKvTelemand : IDispatch {
    static constexpr IID iid = "{21B13358-DE75-4E60-83AC-A0BA62973C2A}"_guid;
    using base = IDispatch;
    virtual HRESULT get_SubsystemState(VARIANT_BOOL* pVal) = 0;        // 7
    virtual HRESULT get_ConfigObject(IUnknown** pVal) = 0;             // 8
    virtual HRESULT InitializeSubsystem(IUnknown* pVESK) = 0;          // 9
    virtual HRESULT UpdateConfig() = 0;                                // 10
    virtual HRESULT StartMessageControl() = 0;                         // 11
    virtual HRESULT StopMessageControl() = 0;                          // 12
    virtual HRESULT get_MessageControlState(VARIANT_BOOL* pVal) = 0;   // 13
    virtual HRESULT get_RemoteServers(IKvServers** pVal) = 0;          // 14
    virtual HRESULT get_MonitorObject(IUnknown** pVal) = 0;            // 15
    virtual HRESULT UninitializeSubsystem() = 0;                       // 16

protected:
    // Protected and not virtual: an interface pointer cannot be deleted, only released, and the
    // destructor takes no vtable slot.
    ~IKvTelemand() = default;
};

struct IGorsatt : IDispatch {
    static constexpr IID iid = "{4537CF43-5B6A-437E-8456-1B3CCAD5741C}"_guid;
    using base = IDispatch;
    virtual HRESULT DeviceClear() = 0;                          // 7
    virtual HRESULT Initialize(LONG lTimeout) = 0;              // 8
    virtual HRESULT WriteBinary(SAFEARRAY* pData) = 0;          // 9
    virtual HRESULT get_ReadBinary(SAFEARRAY** ppVal) = 0;      // 10
    virtual HRESULT get_StatusByte(BYTE* pVal) = 0;             // 11
    virtual HRESULT get_RemoteState(VARIANT_BOOL* pVal) = 0;    // 12
    // Get and put take a slot each, 12 and 13, though they share DISPID 6.
    virtual HRESULT put_RemoteState(VARIANT_BOOL newVal) = 0;   // 13
    virtual HRESULT get_LockoutState(VARIANT_BOOL* pVal) = 0;   // 14
    virtual HRESULT put_LockoutState(VARIANT_BOOL newVal) = 0;  // 15

protected:
    ~IGorsatt() = default;
};

// The events of IGorsatt, a dispatch interface.
inline constexpr IID DIID__IGorsattEvents = "{0C542DC3-EF8E-4172-A9FC-C8708C5D54EC}"_guid;
struct _IGorsattEvents : quor::com::DispInterface {
    static constexpr IID iid = DIID__IGorsattEvents;
};
inline constexpr DISPID DISPID_RequestService = 1;
inline constexpr DISPID DISPID_ReturnToLocal = 2;

}  // namespace MorvaneLib

// These specialisations have to be declared before a table is first used; otherwise a file could
// instantiate the primary template and break the one-definition rule.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IGorsatt>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::IKvTelemand>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<MorvaneLib::_IGorsattEvents>();

// The executive's interfaces cross processes: a client's access object, the
// configuration utility and the viewers reach the executive of the
// platform's process.
namespace MorvaneLib {
inline const quor::com::MarshalledInterfaces<IKvTelemand, IGorsatt, _IGorsattEvents> kMarshalledGorsatt;
}
