/*
 * Describes the service's COM surface in row macros and expands those rows with different X
 * arguments. One expansion gives the pure virtual declarations of the interfaces; another gives
 * the dispatch tables, with DISPID, name and member pointer from the same row. A row has to be
 * right for both: its place in the list sets the vtable slot, its DISPID the late-bound number,
 * and neither follows from the other. Identifiers, events and error codes come after the
 * interfaces, and the headers included last build on them.
 */
#pragma once
// The interfaces, classes and identifiers of the hardware access service's
// type library OstranLib.
//
// The methods of IKeldrin to IKeldrin4 and IHaTrigger are written once, as
// lists of rows (kind, DISPID, name, parameters, VARTYPEs, when): the vtable
// interfaces, the dual IKeldrinDispatch (the same methods in its own order),
// their tables and the network model's overrides are all made from them.
// "when" is `now` for the methods served here and `later` for those that
// answer E_NOTIMPL for the time being. The methods that hand back several
// values take them as plain [out] parameters, the last one as the result.
#include "common/hardware_types/hardware_types.h"
#include "hardware_access/model/ha_watch.h"
#include "hardware_access/model/trig_sync_config_store.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// A VARTYPE list row argument: `()` for none, `({VT_EMPTY, VT_BOOL})`.
#define QUOR_OSTRAN_VTS(...) __VA_OPT__(, ) __VA_ARGS__

// IKeldrin, in vtable order.
#define QUOR_IKELDRIN_METHODS(X)                                                                                      \
    X(method, 0x3E9, GetUnitList, (SAFEARRAY * *pUnitList), ({VT_ARRAY | VT_I4}), now)                                  \
    X(method, 0x3EA, GetModuleList, (SAFEARRAY * *ppModuleList), ({VT_ARRAY | VT_I4}), now)                             \
    X(method_with_outs_and_result, 0x3EB, GetUnitAddress,                                                              \
      (LONG unitHandle, LONG * pCard, LONG * pLink, LONG * pUnit, LONG * pSlot), (), now)                              \
    X(method_with_outs_and_result, 0x3EC, GetModuleAddress,                                                            \
      (LONG moduleHandle, LONG * pCard, LONG * pLink, LONG * pUnit, LONG * pSlot), (), now)                            \
    X(method_with_outs_and_result, 0x3EE, GetUnitInfo,                                                                 \
      (LONG unitHandle, CindralLib::EUnitType * pUnitType, BSTR * pSerialNumber, LONG * pVersionNumber,                \
       LONG * pUnitId, LONG * pUnitDisplayNumber, CindralLib::EReservationStatus * pReservationStatus,                 \
       CindralLib::ESyncMode * pSyncMode),                                                                             \
      (), now)                                                                                                         \
    X(method_with_outs_and_result, 0x3EF, GetModuleInfo,                                                               \
      (LONG moduleHandle, CindralLib::EModuleType * pmoduleType, BSTR * pSerialNumber, LONG * pVersionNumber,          \
       LONG * pModuleId, CindralLib::EReservationStatus * pReservationStatus,                                          \
       CindralLib::EModuleStatus * pModuleStatus),                                                                     \
      (), now)                                                                                                         \
    X(method, 0x3F0, GetModuleLogicalIndex, (LONG moduleHandle, LONG * pLogicalIndex), (), now)                        \
    X(method, 0x3F1, AddVirtualUnit, (), (), now)                                                                      \
    X(method, 0x3F2, AddVirtualModule, (LONG moduleId, LONG slot), (), now)                                            \
    X(method, 0x3F3, ReserveUnit, (LONG unitHandle), (), now)                                                          \
    X(method, 0x3F4, ReserveModule, (LONG moduleHandle, CindralLib::EReservationStatus resType), (), now)              \
    X(method, 0x3F5, ReleaseModule, (LONG moduleHandle), (), now)                                                      \
    X(method, 0x3F6, GetModuleReservationStatus,                                                                       \
      (LONG moduleHandle, CindralLib::EReservationStatus * pReservationStatus), (), now)                               \
    X(method, 0x3F7, GetUnitReservationStatus, (LONG unitHandle, CindralLib::EReservationStatus * pReservationStatus), \
      (), now)                                                                                                         \
    X(method, 0x3F8, SetModuleStatus, (LONG moduleHandle, CindralLib::EModuleStatus moduleStatus), (), now)            \
    X(method, 0x3F9, SetUnitDisplayNumber, (LONG unitHandle, LONG displaynumber), (), now)                             \
    X(method, 0x3FA, SelectSyncMode, (LONG unitHandle, CindralLib::ESyncMode syncMode), (), now)                       \
    X(method, 0x3FB, TurnLightsOn, (), (), now)                                                                        \
    X(method, 0x3FC, TurnLightsOff, (), (), now)                                                                       \
    X(method_with_outs_and_result, 0x3FD, GetUnitHandle,                                                               \
      (LONG * pUnitHandle, LONG card, LONG link, LONG unit), (), now)                                                  \
    X(method_with_outs_and_result, 0x3FE, GetModuleHandle,                                                             \
      (LONG * pModuleHandle, LONG card, LONG link, LONG unit, LONG slot), (), now)                                     \
    X(method, 0x3FF, FlashUnit, (LONG unitHandle), (), now)                                                            \
    X(method_with_outs_and_result, 0x400, GetLogicalIndexRange, (LONG * pRealRange, LONG * pVirtualRange), (), now)

// VARIANT_BOOL is a typedef of short, so the C++ type alone can't tell a flag from a number; these
// rows state VT_BOOL for both flags. The list goes by position, and VT_EMPTY holds the place of
// unitHandle, which needs no VARTYPE stated.
#define QUOR_IHATRIGGER_METHODS(X)                                                                                     \
    X(method, 0x44D, SendTrigger, (LONG unitHandle, VARIANT_BOOL bTrigA, VARIANT_BOOL bTrigB),                         \
      ({VT_EMPTY, VT_BOOL, VT_BOOL}), now)                                                                             \
    X(method, 0x44E, ConfigureTrigger,                                                                                 \
      (LONG unitHandle, VARIANT_BOOL bTrigBInputPolarity, VARIANT_BOOL bTrigBOutputPolarity),                          \
      ({VT_EMPTY, VT_BOOL, VT_BOOL}), now)

// GetUnitInfo2 and GetModuleInfo2 repeat the parameters of GetUnitInfo and GetModuleInfo and add
// Options at the end, so the byte array becomes the result and pSyncMode or pModuleStatus a plain
// out parameter. Their VARTYPE lists count the input handle too: GetUnitInfo2 has nine parameters,
// hence eight VT_EMPTY and then the array. In a prop_get row one name serves the property and the
// C++ function, so the member is PlatformType, without a get_ prefix.
#define QUOR_IKELDRIN2_METHODS(X)                                                                                      \
    X(prop_get, 0x4B0, PlatformType, (CindralLib::EPlatformType * pVal), (), now)                                      \
    X(method_with_outs_and_result, 0x4B1, GetUnitInfo2,                                                                \
      (LONG unitHandle, CindralLib::EUnitType * pUnitType, BSTR * pSerialNumber, LONG * pVersionNumber,                \
       LONG * pUnitId, LONG * pUnitDisplayNumber, CindralLib::EReservationStatus * pReservationStatus,                 \
       CindralLib::ESyncMode * pSyncMode, SAFEARRAY * *Options),                                                       \
      ({VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_ARRAY | VT_UI1}), now)      \
    X(method_with_outs_and_result, 0x4B2, GetModuleInfo2,                                                              \
      (LONG moduleHandle, CindralLib::EModuleType * pmoduleType, BSTR * pSerialNumber, LONG * pVersionNumber,          \
       LONG * pModuleId, CindralLib::EReservationStatus * pReservationStatus,                                          \
       CindralLib::EModuleStatus * pModuleStatus, SAFEARRAY * *Options),                                               \
      ({VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_ARRAY | VT_UI1}), now)                \
    X(prop_get, 0x4B3, TurnOffModuleOnExit, (VARIANT_BOOL * pVal), ({VT_BOOL}), now)

// IKeldrin3 in vtable order is HEAD, NAME, ALL, TAIL; IKeldrinDispatch
// lists HEAD, ALL, NAME, TAIL.
#define QUOR_IKELDRIN3_HEAD(X)                                                                                         \
    X(method_with_outs_and_result, 0x514, GetCardInfo,                                                                 \
      (LONG cardHandle, CindralLib::ECardType * pCardType, BSTR * pSerialNumber, LONG * pVersionNumber,                \
       LONG * pCardNumber),                                                                                            \
      (), now)                                                                                                         \
    X(method, 0x515, GetCardList, (SAFEARRAY * *pCardList), ({VT_ARRAY | VT_I4}), now)                                 \
    X(prop_get, 0x516, TSState, (CindralLib::EConfigState * pVal), (), now)
// A block of its own because its place differs between the two orders. In IKeldrin3 it directly
// follows TSState, so the DISPIDs run 0x516, 0x519, 0x517, 0x518, 0x51A; in IKeldrinDispatch they
// run on without a jump.
#define QUOR_IKELDRIN3_NAME(X) X(prop_get, 0x519, TSConfigName, (BSTR * bstrConfigurationName), (), now)
// Both interfaces take these two rows as one block, so their order here counts for both. The
// second has its flag before the handle, hence VT_BOOL in first place, the reverse of the trigger
// rows.
#define QUOR_IKELDRIN3_ALL(X)                                                                                          \
    X(prop_get, 0x517, TSApplyToAllUnits, (VARIANT_BOOL * pVal), ({VT_BOOL}), now)                                     \
    X(method, 0x518, TSApplyToAllUnitsBasedOnUnit, (VARIANT_BOOL newVal, LONG unitHandle), ({VT_BOOL, VT_EMPTY}),      \
      now)
// A row added here would shift SetBackplane8PowerState in the derived IKeldrin4 and break clients
// built against the present layout. In TSLoadConfiguration just the middle parameter, the flag,
// needs its VARTYPE stated.
#define QUOR_IKELDRIN3_TAIL(X)                                                                                         \
    X(method, 0x51A, TSGetConfigurationList, (SAFEARRAY * *pConfigurationList), ({VT_ARRAY | VT_BSTR}), now)           \
    X(method, 0x51B, TSAddConfiguration, (BSTR bstrConfigurationName), (), now)                                        \
    X(method, 0x51C, TSRemoveConfiguration, (BSTR bstrConfigurationName), (), now)                                     \
    X(method, 0x51D, TSLoadConfiguration, (BSTR bstrConfigurationName, VARIANT_BOOL bForceConfig, ELoadConfigResult * pVal), \
      ({VT_EMPTY, VT_BOOL, VT_EMPTY}), now)                                                                            \
    X(method, 0x51E, TSAcknowledgeInvalidState, (), (), now)                                                           \
    X(method, 0x51F, TSResetToFactorySettings, (), (), now)

// Its DISPID follows on from TSResetToFactorySettings (0x51F). The block also stands last in
// IKeldrinDispatch, so a row appended here moves no other method there.
#define QUOR_IKELDRIN4_METHODS(X) \
    X(method, 0x520, SetBackplane8PowerState, (VARIANT_BOOL bOn), ({VT_BOOL}), now)

// Every method of IKeldrinDispatch, in its order.
#define QUOR_IKELDRINDISPATCH_METHODS(X) \
    QUOR_IKELDRIN_METHODS(X)             \
    QUOR_IHATRIGGER_METHODS(X)           \
    QUOR_IKELDRIN2_METHODS(X)            \
    QUOR_IKELDRIN3_HEAD(X)               \
    QUOR_IKELDRIN3_ALL(X)                \
    QUOR_IKELDRIN3_NAME(X)               \
    QUOR_IKELDRIN3_TAIL(X)               \
    QUOR_IKELDRIN4_METHODS(X)

// Uses just the name and the parameters of a row. As params brings its own parentheses,
// ReserveUnit with (LONG unitHandle) becomes virtual HRESULT ReserveUnit(LONG unitHandle) = 0. The
// last column is ignored, so a row marked `later` would hold its vtable slot all the same.
#define QUOR_OSTRAN_PURE(kind, id, name, params, vts, when) virtual HRESULT name params = 0;

// The 23 rows follow the three methods of IUnknown and fill slots 3 (GetUnitList) to 25
// (GetLogicalIndexRange). Slots come from counting rows, not from DISPIDs: 0x3ED is skipped among
// the numbers but leaves no gap in the vtable.
struct IKeldrin : IUnknown {
    static constexpr IID iid = "{3C4B78F2-8202-11D5-A60E-00201855887F}"_guid;
    QUOR_IKELDRIN_METHODS(QUOR_OSTRAN_PURE)

protected:
    // Not virtual, so it adds no vtable slot, and protected, so the object can't be deleted
    // through an interface pointer: clients end their use with Release.
    ~IKeldrin() = default;
};

// Inherits slots 3 to 25 unchanged; its own four rows take 26 to 29. Any row added to IKeldrin
// would move them.
struct IKeldrin2 : IKeldrin {
    static constexpr IID iid = "{5C37554B-128A-47D7-AA51-A2F7D2BCFFB7}"_guid;
    using base = IKeldrin;
    QUOR_IKELDRIN2_METHODS(QUOR_OSTRAN_PURE)

protected:
    ~IKeldrin2() = default;
};

// Twelve more rows, in slots 30 to 41.
struct IKeldrin3 : IKeldrin2 {
    static constexpr IID iid = "{5521CE41-2E7B-49E9-A3F0-954F94C2A487}"_guid;
    using base = IKeldrin2;
    // NAME before ALL puts TSConfigName in slot 33 and TSApplyToAllUnits in 34. Swapping the
    // blocks would still compile, but clients that call through the vtable would reach the wrong
    // method.
    QUOR_IKELDRIN3_HEAD(QUOR_OSTRAN_PURE)
    QUOR_IKELDRIN3_NAME(QUOR_OSTRAN_PURE)
    QUOR_IKELDRIN3_ALL(QUOR_OSTRAN_PURE)
    QUOR_IKELDRIN3_TAIL(QUOR_OSTRAN_PURE)

protected:
    ~IKeldrin3() = default;
};

// Adds slot 42 under a new IID, so the layout of IKeldrin3 stays as it is for clients that know no
// later interface.
struct IKeldrin4 : IKeldrin3 {
    static constexpr IID iid = "{3375F63B-5461-4406-9767-EBE0A33A4E75}"_guid;
    using base = IKeldrin3;
    QUOR_IKELDRIN4_METHODS(QUOR_OSTRAN_PURE)

protected:
    ~IKeldrin4() = default;
};

// Derives from IUnknown and not from the IKeldrin chain, so SendTrigger and ConfigureTrigger are
// in slots 3 and 4, and a client gets to them by asking for this IID.
struct IHaTrigger : IUnknown {
    static constexpr IID iid = "{3C4B78F3-8202-11D5-A60E-00201855887F}"_guid;
    QUOR_IHATRIGGER_METHODS(QUOR_OSTRAN_PURE)

protected:
    ~IHaTrigger() = default;
};

// The default interface of Keldrin: late-binding clients ask for it (the
// object answers no IDispatch of its own).
struct IKeldrinDispatch : IDispatch {
    // The rows start at slot 7, after three methods of IUnknown and four of IDispatch.
    // ReserveUnit, the tenth row, is therefore in slot 16 here but in slot 12 of IKeldrin, and a
    // pointer to one interface can't stand in for the other.
    static constexpr IID iid = "{8DCF3B4B-828C-11D5-A60F-00201855887F}"_guid;
    // The signatures come from the same rows as those of the IKeldrin chain and IHaTrigger, so a
    // class deriving from all of them overrides each method once for every vtable it appears in.
    QUOR_IKELDRINDISPATCH_METHODS(QUOR_OSTRAN_PURE)

protected:
    ~IKeldrinDispatch() = default;
};

// Holds one module for as long as the object lives.
struct IModuleReservation : IDispatch {
    // Also based on IDispatch: its two methods are in slots 7 and 8, and its table gives them
    // DISPIDs 1 and 2.
    static constexpr IID iid = "{D94EFA03-D302-4B5C-97F6-61B2332A6F20}"_guid;
    // The location is turned into a handle first, so a failed lookup leaves the module already
    // held as it was.
    virtual HRESULT ReserveModule(LONG card, LONG link, LONG unit, LONG slot) = 0;
    // Takes the handle as IKeldrin::GetModuleHandle hands it back. A further successful call
    // replaces the held module and doesn't add a second: after 5 and then 7, just 7 is held.
    virtual HRESULT ReserveModuleFromHandle(LONG handle) = 0;

protected:
    ~IModuleReservation() = default;
};

#undef QUOR_OSTRAN_PURE

// The events of the portable platform's power management, relayed to the
// clients: batteries and mains, and the power budget, charger and fans.
struct _IKeldrinEvents : quor::com::DispInterface {
    // Declares no methods: events are delivered to a client's sink through IDispatch::Invoke by
    // DISPID. Their names and argument types are in the dispatch_table of this interface.
    static constexpr IID iid = "{56A02A28-C4FD-4EFF-869F-AD9C7194E88C}"_guid;
};
// Numbers its events from 1 just as _IKeldrinEvents does, so a DISPID has a meaning only together
// with the IID it came under.
struct _IKeldrinSpyEvents : quor::com::DispInterface {
    static constexpr IID iid = "{2D84F985-52FB-4B4B-A5E1-4B333452CF40}"_guid;
};

// The library, its classes and the identifiers of the interfaces whose
// methods come with the power management of the portable platform.
inline constexpr GUID LIBID_OstranLib = "{3C4B78E3-8202-11D5-A60E-00201855887F}"_guid;
// Also the class a module reservation activates for itself when it is created without a given
// object.
inline constexpr CLSID CLSID_Keldrin = "{6EA3953D-4CFA-44D0-9FB5-698AF9AF4963}"_guid;
// The trailing .1 names a version; the version-independent ProgID below is for clients that don't
// want to be tied to one.
inline constexpr char kKeldrinProgId[] = "Quor.Ostran.Keldrin.1";
inline constexpr char kKeldrinVersionIndependentProgId[] = "Quor.Ostran.Keldrin";
inline constexpr CLSID CLSID_ModuleReservation = "{9E0B9526-8ED4-48F7-AACF-8F5D4C2D23DF}"_guid;
inline constexpr char kModuleReservationProgId[] = "Quor.Ostran.ModuleReservation.1";
inline constexpr char kModuleReservationVersionIndependentProgId[] = "Quor.Ostran.ModuleReservation";

// Kept apart from the interface declarations so that code can name an identifier without including
// them; IReserveEnergy, IReserveVPower and IModuleEnergy take their iid from here.
inline constexpr IID IID_IReserveEnergy = "{3C705DA1-0D0D-42DC-9B9A-D1AAAC588C84}"_guid;
inline constexpr IID IID_IReserveVPower = "{7B3B1330-83C6-40B8-B300-FF9068059E82}"_guid;
inline constexpr IID IID_IModuleEnergy = "{43CB77A2-EDE2-4241-85A1-27BFE8E1A815}"_guid;
inline constexpr IID IID_IPowerManagement = "{66D4BC56-0C05-4775-8B63-DE95E59FA5BC}"_guid;
// ILaserLed and IPlatformLed take their iid from these two constants, so the header of the lights
// has to be included after them, as it is at the end.
inline constexpr IID IID_ILaserLed = "{77AA4875-5DC4-42A2-A372-4FA2EA8E35FF}"_guid;
inline constexpr IID IID_IPlatformLed = "{72076EFF-DC1F-400E-9715-6E3543216520}"_guid;
inline constexpr IID IID_IConfigSync = "{8A77B42A-45AA-4085-9EBF-BD0F278C9C23}"_guid;
inline constexpr IID IID_IConfigTrigger = "{4EA222E9-78AD-4703-9F17-1F58D60798DF}"_guid;

// The DISPIDs of the hardware events on the hub's channel of
// kHardwareEventSet (outside/vesk/vesk.h); one VT_I4, the handle.
enum HardwareEvent : DISPID {
    // Written out because listeners see just the number: inserting or reordering a name must not
    // change the others. The enum is unscoped over DISPID, so its values pass as a DISPID without
    // a cast.
    kModuleAddedEvent = 1,
    kModuleRemovedEvent = 2,
    kUnitAddedEvent = 3,
    kUnitRemovedEvent = 4,
    kButtonPressedEvent = 5,
    kModuleStatusChangedEvent = 6,
    kReservationStatusChangedEvent = 7,
};

// The service's message table.
inline constexpr HRESULT OSTRAN_E_NO_POWER = static_cast<HRESULT>(0xC0049001);
// The hexadecimal literal is unsigned and too large for a LONG; the cast makes it a negative
// HRESULT, which FAILED recognises. The facility bits hold 4, FACILITY_ITF, under which codes are
// defined by the interface that returns them.
inline constexpr HRESULT OSTRAN_E_NO_POWER_FILE_KEY = static_cast<HRESULT>(0xC0049002);
inline constexpr HRESULT OSTRAN_E_NOT_YVS = static_cast<HRESULT>(0xC0049003);

// ---- tables ------------------------------------------------------------

// The names of a row's parameters ("unitHandle, pCard"), read from its
// signature as the row spells it ("(LONG unitHandle, LONG * pCard)"); the
// text lives as long as the process.
std::string_view OstranParamNames(std::string_view signature);

#define QUOR_OSTRAN_ROW_OF(I) QUOR_OSTRAN_ROW_##I
// Makes one table entry with a comma at its end. ReserveUnit becomes method(0x3F3, "ReserveUnit",
// &IKeldrin::ReserveUnit), with OstranParamNames reading "(LONG unitHandle)" for the help. As vts
// arrives in parentheses, it completes a call of QUOR_OSTRAN_VTS: () adds nothing, while
// ({VT_BOOL}) adds a comma and {VT_BOOL}.
#define QUOR_OSTRAN_ENTRY(I, kind, id, name, params, vts)                                                             \
    quor::com::kind(id, #name, &I::name QUOR_OSTRAN_VTS vts).help({}, OstranParamNames(#params)),
// A row has no column for its interface, so each interface needs its own macro to supply the name
// for the member pointer. The last column is dropped here too: a method is listed in the table
// whether it is served or not.
#define QUOR_OSTRAN_ROW_IKeldrin(kind, id, name, params, vts, when) QUOR_OSTRAN_ENTRY(IKeldrin, kind, id, name, params, vts)
#define QUOR_OSTRAN_ROW_IKeldrin2(kind, id, name, params, vts, when) QUOR_OSTRAN_ENTRY(IKeldrin2, kind, id, name, params, vts)
#define QUOR_OSTRAN_ROW_IKeldrin3(kind, id, name, params, vts, when) QUOR_OSTRAN_ENTRY(IKeldrin3, kind, id, name, params, vts)
#define QUOR_OSTRAN_ROW_IKeldrin4(kind, id, name, params, vts, when) QUOR_OSTRAN_ENTRY(IKeldrin4, kind, id, name, params, vts)
#define QUOR_OSTRAN_ROW_IHaTrigger(kind, id, name, params, vts, when) QUOR_OSTRAN_ENTRY(IHaTrigger, kind, id, name, params, vts)
// Points at the members of IKeldrinDispatch itself, whose slots differ from those of the
// interfaces the rows are shared with.
#define QUOR_OSTRAN_ROW_IKeldrinDispatch(kind, id, name, params, vts, when) \
    QUOR_OSTRAN_ENTRY(IKeldrinDispatch, kind, id, name, params, vts)

// C++ requires an explicit specialisation to be declared before a use that would instantiate the
// general template, so these declarations belong in the header although the tables are defined in
// the .cpp.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin2>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin3>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin4>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaTrigger>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrinDispatch>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaWatch>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReservation>();

// With these two, each interface that kMarshalledOstran lists below has its table declared ahead
// of it; keep that order when adding one.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinSpyEvents>();

// The service and its clients carry these across processes.
inline const quor::com::MarshalledInterfaces<IKeldrin, IKeldrin2, IKeldrin3, IKeldrin4, IHaTrigger, IHaWatch,
                                             IKeldrinDispatch, IModuleReservation, _IKeldrinEvents,
                                             _IKeldrinSpyEvents>
    kMarshalledOstran;

// The interfaces of the lights and of the trigger and synchronisation settings.
#include "hardware_access/service/ostran_leds.h"
#include "hardware_access/service/ostran_trig_sync.h"
// The batteries and mains of the portable platform.
#include "hardware_access/service/ostran_power.h"
