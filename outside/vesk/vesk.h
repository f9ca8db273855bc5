#pragma once
// The platform layer Vesk, an outside component: what the executive calls of
// the platform object, its modules, units and options, the module broker,
// the instrument moniker and the event hub.
//
// Every interface but IPlatformOption is an Automation (dual) interface.
// Only the positions that the executive calls are named (counted from 0 at
// QueryInterface, so 3 to 6 are IDispatch's); the others are reserved and
// answer E_NOTIMPL.
#include "common/hardware_types/hardware_types.h"
#include "outside/reserved_slots.h"
#include "platform/com/unknown.h"

struct IModuleCollection;
struct IUnitCollection;
struct IInstrumentEx;

struct IBasicPlatform : IDispatch {
    static constexpr IID iid = "{8656E4C3-2654-425E-A9A1-ACDD48028B93}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Modules(IModuleCollection** modules) = 0;  // 7
    virtual HRESULT get_Units(IUnitCollection** units) = 0;        // 8

protected:
    ~IBasicPlatform() = default;
};

// Remote modes of SetRemoteMode.
inline constexpr LONG kRemoteModeLocal = 0;
inline constexpr LONG kRemoteModeRemote = 1;
inline constexpr LONG kRemoteModeRemoteWithLockout = 2;
inline constexpr LONG kRemoteModeLocalWithLockout = 3;

// A platform object may lack this interface; the executive then sets no mode.
struct IBasicPlatform2 : quor::outside::ReservedSlots<IBasicPlatform, 9, 48> {
    static constexpr IID iid = "{07BFA17D-49BB-442D-AB69-5AFD45ADDFBF}"_guid;
    using base = IBasicPlatform;
    virtual HRESULT SetRemoteMode(LONG mode) = 0;  // 49

protected:
    ~IBasicPlatform2() = default;
};

// One boolean option of the platform, on the platform object itself; its
// two methods follow IUnknown's directly.
struct IPlatformOption : IUnknown {
    static constexpr IID iid = "{B8651F0D-918F-4832-AB6C-E917350EB7BE}"_guid;
    virtual HRESULT get_Enabled(LONG* enabled) = 0;  // 3
    virtual HRESULT put_Enabled(LONG enabled) = 0;   // 4: 1 or 0

protected:
    ~IPlatformOption() = default;
};

// Every item of the enumeration is a VARIANT holding a module (IModuleEx2).
struct IModuleCollection : IDispatch {
    static constexpr IID iid = "{3A2A1998-0319-451B-93EA-F09B1D843B3B}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Count(LONG* count) = 0;  // 7
    QUOR_RESERVED_SLOT(8)
    QUOR_RESERVED_SLOT(9)
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;  // 10: answers IEnumVARIANT

protected:
    ~IModuleCollection() = default;
};

struct IModuleEx2 : quor::outside::ReservedSlots<IDispatch, 7, 24> {
    static constexpr IID iid = "{4B1E45A4-F57F-45A0-9996-035D4BFD0534}"_guid;
    using base = IDispatch;
    // The module's logical number: the executive's recipient index.
    virtual HRESULT get_LogicalNumber(LONG* number) = 0;  // 25
    QUOR_RESERVED_SLOT(26)
    QUOR_RESERVED_SLOT(27)
    QUOR_RESERVED_SLOT(28)
    QUOR_RESERVED_SLOT(29)
    virtual HRESULT get_UserGivenName(BSTR* name) = 0;  // 30
    QUOR_RESERVED_SLOT(31)
    QUOR_RESERVED_SLOT(32)
    QUOR_RESERVED_SLOT(33)
    QUOR_RESERVED_SLOT(34)
    QUOR_RESERVED_SLOT(35)
    QUOR_RESERVED_SLOT(36)
    QUOR_RESERVED_SLOT(37)
    QUOR_RESERVED_SLOT(38)
    QUOR_RESERVED_SLOT(39)
    QUOR_RESERVED_SLOT(40)
    // The description of the module's instrument server, or null.
    virtual HRESULT get_InstrumentEx(IInstrumentEx** instrument) = 0;  // 41

protected:
    ~IModuleEx2() = default;
};

struct IInstrumentEx : IDispatch {
    static constexpr IID iid = "{1AD0CA23-EF74-4B3E-AA28-BC2EAD3307C5}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;      // 7
    virtual HRESULT get_Identifier(LONG* id) = 0;  // 8
    QUOR_RESERVED_SLOT(9)
    virtual HRESULT get_IsMonoInstrument(VARIANT_BOOL* mono) = 0;  // 10
    QUOR_RESERVED_SLOT(11)
    virtual HRESULT get_IsExecAdapter(VARIANT_BOOL* adapter) = 0;  // 12
    QUOR_RESERVED_SLOT(13)
    QUOR_RESERVED_SLOT(14)
    // The COM class bound through the instrument moniker.
    virtual HRESULT get_ClassId(BSTR* class_id) = 0;  // 15
    QUOR_RESERVED_SLOT(16)
    virtual HRESULT get_Enable(VARIANT_BOOL* enabled) = 0;  // 17

protected:
    ~IInstrumentEx() = default;
};

// Every item of the enumeration is a VARIANT holding a unit (IUnitEx).
struct IUnitCollection : IDispatch {
    static constexpr IID iid = "{7637894F-631B-4059-BE9F-EDBE20F27089}"_guid;
    using base = IDispatch;
    QUOR_RESERVED_SLOT(7)
    QUOR_RESERVED_SLOT(8)
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;  // 9

protected:
    ~IUnitCollection() = default;
};

struct IUnitEx : IDispatch {
    static constexpr IID iid = "{E51BAD15-310D-45C0-8BA3-95642A6E466E}"_guid;
    using base = IDispatch;
    QUOR_RESERVED_SLOT(7)
    QUOR_RESERVED_SLOT(8)
    virtual HRESULT get_SerialNumber(BSTR* serial) = 0;  // 9
    QUOR_RESERVED_SLOT(10)
    QUOR_RESERVED_SLOT(11)
    QUOR_RESERVED_SLOT(12)
    QUOR_RESERVED_SLOT(13)
    QUOR_RESERVED_SLOT(14)
    virtual HRESULT get_UnitType(CindralLib::EUnitType* type) = 0;  // 15

protected:
    ~IUnitEx() = default;
};

// The module broker: created for IUnknown in any server context, run with
// OleRun, then asked for IModuleBroker.
struct ModuleBroker {
    static constexpr CLSID clsid = "{FF6427B2-4090-49C1-86AE-600613BD0C2D}"_guid;
    static constexpr CLSID iid = clsid;
};

struct IModuleBroker : quor::outside::ReservedSlots<IDispatch, 7, 9> {
    static constexpr IID iid = "{EFDEEBED-DFB2-4FD5-84BB-A3732D262563}"_guid;
    using base = IDispatch;
    // Selects the module of a server entry's logical index.
    virtual HRESULT SelectModule(LONG logical_index) = 0;  // 10
    QUOR_RESERVED_SLOT(11)
    QUOR_RESERVED_SLOT(12)
    QUOR_RESERVED_SLOT(13)
    QUOR_RESERVED_SLOT(14)
    QUOR_RESERVED_SLOT(15)
    QUOR_RESERVED_SLOT(16)
    QUOR_RESERVED_SLOT(17)
    // The selected module's physical address.
    virtual HRESULT get_PhysicalAddress(BSTR* address) = 0;  // 18

protected:
    ~IModuleBroker() = default;
};

// The instrument moniker's display name, formed with the physical address
// and the server's class identifier and bound with CoGetObject for IDispatch.
inline constexpr char16_t kInstrumentMonikerFormat[] = u"QUOR.instrument:addr(%s!%s):";

// The platform's event hub.
struct EventManager {
    static constexpr CLSID clsid = "{63222AFC-7DD8-411D-BCB7-A47592DA041B}"_guid;
    static constexpr CLSID iid = clsid;
};

struct IEventManager : IDispatch {
    static constexpr IID iid = "{EDAA6137-B6E3-42BD-BAAB-36C8477A7312}"_guid;
    using base = IDispatch;
    // The channel of the event set `event_set`: each event is a method call
    // (DISPATCH_METHOD) on it. In-process only: a GUID does not travel.
    virtual HRESULT GetEventChannel(REFGUID event_set, IDispatch** channel) = 0;  // 7
    QUOR_RESERVED_SLOT(8)
    QUOR_RESERVED_SLOT(9)
    // Events of `source` reach `sink`'s Invoke until the last reference to
    // the subscription is released.
    virtual HRESULT Subscribe(BSTR source, IDispatch* sink, IUnknown** subscription) = 0;  // 10

protected:
    ~IEventManager() = default;
};

// The hardware event set of the hardware access service: DISPIDs 1 to 7,
// each with one VT_I4 (a module's or unit's handle).
inline constexpr GUID kHardwareEventSet = "{2D902B7E-7559-40DF-AF34-99857C485771}"_guid;

inline constexpr char16_t kPlatformEventSource[] = u"QUOR.VeskPlatformEvents.PlatformEvents";

// The platform events: DISPID 3 is the local event (the return-to-local
// key); its arguments are not used, and other DISPIDs are ignored.
inline constexpr IID DIID_PlatformEvents = "{38BE35DB-0AA0-48DB-8791-37196EE2C2E8}"_guid;
inline constexpr DISPID DISPID_PlatformLocalEvent = 3;
