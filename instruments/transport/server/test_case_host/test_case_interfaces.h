/*
 * Declares the COM contracts through which clients configure a test, start and stop it and read
 * its statistics. Three interfaces carry the calls, and each has a companion event interface for
 * traffic in the other direction. A call can arrive through the vtable, where the order of the
 * virtual methods counts, or through a dispatch table, where the ids count; the specializations
 * declared at the end supply those tables. Identifiers, method order and signatures are therefore
 * all part of what clients depend on.
 */
#pragma once
// The test-level interfaces of the server: the configuration of the whole
// test with its test-tree events, the start and stop requests, and the
// test statistics; their enumerations and coclasses.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The fixed underlying type makes these enums as wide as a LONG in the signatures and lets them
// hold any LONG value, named or not. The first three have no enumerators here; their value names
// are listed as strings where the type library is filled.
enum ETestState : LONG {};
enum ETestMode : LONG {};
enum EClockMode : LONG {};
enum ETestAlarms : LONG { TestAlarmLoc = 0 };

// A CLSID names a class and an IID an interface, so these differ from the iid constants below.
// Being inline, the constants are one object across the files that include this header.
inline constexpr CLSID CLSID_ComTestConfiguration = "{A653A546-AD00-4A1C-B6A9-5C62CA425244}"_guid;
inline constexpr CLSID CLSID_ComTestInjection = "{3253CDE8-3E4E-449B-BCF8-EA27544CB7AE}"_guid;
inline constexpr CLSID CLSID_ComTestStatistic = "{E1C2F55D-D07D-4463-802A-1B96011BB121}"_guid;

// IBaseConfiguration is its base in the type library, but the object
// answers only IBaseObject of its bases.
struct ITestConfiguration : IBaseConfiguration {
    static constexpr IID iid = "{3E1FB4DF-50AC-4536-B87A-639EB179D025}"_guid;
    using base = IBaseObject;
    // The order of declaration sets the vtable slots. A client bound to the vtable calls by
    // position, so inserting or reordering methods breaks it even when the dispatch ids stay the
    // same.
    virtual HRESULT GetAvailableTestModes(ITestModeList** modes) = 0;
    virtual HRESULT GetAvailableClockModes(IClockModeList** modes) = 0;
    // By the usual COM rules the caller frees an array it gets through an out parameter, while the
    // array passed to RestoreFromDataModel remains the caller's.
    virtual HRESULT SerializeToDataModel(SAFEARRAY** savedTest) = 0;
    virtual HRESULT RestoreFromDataModel(SAFEARRAY* savedTest) = 0;
    virtual HRESULT GenerateReportData(SAFEARRAY** reportData) = 0;
    virtual HRESULT Mount() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT ConfigureTestTree() = 0;
    virtual HRESULT get_TestMode(ETestMode* mode) = 0;
    virtual HRESULT put_TestMode(ETestMode mode) = 0;
    virtual HRESULT get_ClockMode(EClockMode* mode) = 0;
    virtual HRESULT put_ClockMode(EClockMode mode) = 0;
    // The same ownership applies to strings: the BSTR read here is the caller's to free, and the
    // one passed to put_TestName is not the callee's to free.
    virtual HRESULT get_TestName(BSTR* name) = 0;
    virtual HRESULT put_TestName(BSTR name) = 0;
    virtual HRESULT get_RootTestTreeNode(ITestTreeNodeConfiguration** node) = 0;
    virtual HRESULT GetTestTreeNode(BSTR interfaceKey, ITestTreeNodeConfiguration** node) = 0;
    virtual HRESULT get_TestDescription(BSTR* description) = 0;
    virtual HRESULT put_TestDescription(BSTR description) = 0;

protected:
    // Protected, so nobody can delete the object through an interface pointer and bypass Release.
    // It is also non-virtual, because a virtual destructor would add entries to the vtable clients
    // rely on.
    ~ITestConfiguration() = default;
};

struct ITestConfigurationEvents : quor::com::DispInterface {
    static constexpr IID iid = "{8230D78F-F584-440F-A930-DAA74CE09665}"_guid;
    // These events have no virtual methods; a sink receives them through Invoke and tells them
    // apart by these ids.
    enum : DISPID { DISPID_NodeAdded = 0x19, DISPID_NodeRemoved = 0x1A, DISPID_NodeChanged = 0x1B };

protected:
    ~ITestConfigurationEvents() = default;
};

struct ITestInjection : IBaseObject {
    static constexpr IID iid = "{1014A0C4-0208-42B6-9A8B-2ABDB017203C}"_guid;
    using base = IBaseObject;
    virtual HRESULT ResetHistories() = 0;
    virtual HRESULT ResetStatistics() = 0;
    virtual HRESULT get_RunningStatus(BOOL* running) = 0;
    virtual HRESULT put_RunningStatus(BOOL running) = 0;

protected:
    ~ITestInjection() = default;
};

struct ITestInjectionEvents : quor::com::DispInterface {
    // Even without events the interface needs its identity, because the coclass lists it as a
    // source.
    static constexpr IID iid = "{F61C7AE4-4EA3-48F1-9219-7C13009DB4EA}"_guid;

protected:
    ~ITestInjectionEvents() = default;
};

struct ITestStatistic : IBaseObject {
    static constexpr IID iid = "{1442E806-E4D4-4CEF-B8A2-8AE5B09C43BC}"_guid;
    using base = IBaseObject;
    // Going by the parameter names, the start time is in seconds and the running timer in
    // milliseconds, so the two need scaling before they are combined.
    virtual HRESULT get_StartTime(VARIANT* seconds) = 0;
    virtual HRESULT get_RunningTimer(VARIANT* milliseconds) = 0;
    virtual HRESULT get_TestState(ETestState* state) = 0;
    virtual HRESULT GetAlarm(ETestAlarms alarmType, IAlarm** alarm) = 0;

protected:
    ~ITestStatistic() = default;
};

struct ITestStatisticEvents : quor::com::DispInterface {
    static constexpr IID iid = "{79E0F221-F1E9-4998-A2B2-31080F07A967}"_guid;

protected:
    ~ITestStatisticEvents() = default;
};

// An explicit specialization has to be declared before a use that would otherwise instantiate the
// primary template. These declarations let other files refer to the tables defined in the .cpp.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestConfiguration>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestConfigurationEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestInjectionEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestStatistic>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestStatisticEvents>();

// Being inline, this is one object for the whole program however many files include the header. It
// stands after the specializations so that they are already declared when its template is
// instantiated.
inline const quor::com::MarshalledInterfaces<ITestConfiguration, ITestConfigurationEvents, ITestInjection,
                                             ITestInjectionEvents, ITestStatistic, ITestStatisticEvents>
    kTestCaseInterfaces;
