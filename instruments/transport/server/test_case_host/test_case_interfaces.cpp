// The dispatch tables of test_case_interfaces.h, and the types they add to
// the server's type library.
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

// The table is a function-local static, so it is built on the first call, with the language
// guarding against two threads building it at once, and later calls get the same object by
// reference. An entry ties a dispatch id to a member function. Where a property can be read and
// written, the getter and the setter share one id, as TestMode does with 0x3A, because Automation
// tells a read from a write by the invoke flags and not by the id.
template <>
const DispatchTable& quor::com::dispatch_table<ITestConfiguration>() {
    using I = ITestConfiguration;
    // Clients may bind these ids when they are built, so a new member takes a fresh id and
    // existing ones stay put. The C++ type SAFEARRAY does not say what the array holds, which is
    // why the three data methods spell out VT_ARRAY | VT_UI1, an array of bytes.
    static const DispatchTable table{
        method(0x32, "GetAvailableTestModes", &I::GetAvailableTestModes),
        method(0x33, "GetAvailableClockModes", &I::GetAvailableClockModes),
        method(0x34, "SerializeToDataModel", &I::SerializeToDataModel, {VT_ARRAY | VT_UI1}).help({}, "pSavedTest"),
        method(0x35, "RestoreFromDataModel", &I::RestoreFromDataModel, {VT_ARRAY | VT_UI1}).help({}, "savedTest"),
        method(0x36, "GenerateReportData", &I::GenerateReportData, {VT_ARRAY | VT_UI1}).help({}, "pReportData"),
        method(0x37, "Mount", &I::Mount),
        method(0x38, "Clear", &I::Clear),
        method(0x39, "ConfigureTestTree", &I::ConfigureTestTree),
        prop_get(0x3A, "TestMode", &I::get_TestMode),
        prop_put(0x3A, "TestMode", &I::put_TestMode),
        prop_get(0x3B, "ClockMode", &I::get_ClockMode),
        prop_put(0x3B, "ClockMode", &I::put_ClockMode),
        prop_get(0x3C, "TestName", &I::get_TestName),
        prop_put(0x3C, "TestName", &I::put_TestName),
        prop_get(0x3D, "RootTestTreeNode", &I::get_RootTestTreeNode),
        method(0x3E, "GetTestTreeNode", &I::GetTestTreeNode).help({}, "interfaceKey"),
        prop_get(0x3F, "TestDescription", &I::get_TestDescription),
        prop_put(0x3F, "TestDescription", &I::put_TestDescription),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestConfigurationEvents>() {
    using I = ITestConfigurationEvents;
    // One string serves the three events because they share a signature: the first name goes with
    // the IDispatch* argument, the second with the LONG.
    constexpr const char* kNames = "pDataPathList, layerName";
    // An event has no C++ method to deduce a signature from, so its argument types are given as
    // template arguments. The ids come from the interface's own enum, which keeps this table in
    // step with the header.
    static const DispatchTable table{
        event<IDispatch*, LONG>(I::DISPID_NodeAdded, "NodeAdded").help({}, kNames),
        event<IDispatch*, LONG>(I::DISPID_NodeRemoved, "NodeRemoved").help({}, kNames),
        event<IDispatch*, LONG>(I::DISPID_NodeChanged, "NodeChanged").help({}, kNames),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestInjection>() {
    using I = ITestInjection;
    // Ids need to be unique within one interface, inherited members included, so 0x19 can appear
    // again in the tables of other interfaces.
    static const DispatchTable table{
        method(0x19, "ResetHistories", &I::ResetHistories),
        method(0x1A, "ResetStatistics", &I::ResetStatistics),
        prop_get(0x1B, "RunningStatus", &I::get_RunningStatus),
        prop_put(0x1B, "RunningStatus", &I::put_RunningStatus),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestInjectionEvents>() {
    // The interface declares no events, yet the specialization needs a definition: the header
    // declares it, and using it without one would fail to link.
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestStatistic>() {
    using I = ITestStatistic;
    // The ids jump from 0x1A to 0x1D. Closing the gap would move TestState and GetAlarm under
    // clients that already use 0x1D and 0x1E.
    static const DispatchTable table{
        prop_get(0x19, "StartTime", &I::get_StartTime),
        prop_get(0x1A, "RunningTimer", &I::get_RunningTimer),
        prop_get(0x1D, "TestState", &I::get_TestState),
        method(0x1E, "GetAlarm", &I::GetAlarm).help({}, "AlarmType"),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestStatisticEvents>() {
    static const DispatchTable table{};
    return table;
}

namespace {

// The initializer_list refers to an array it does not own. That array lives as long as the object
// it was written into, here a namespace-scope table, but a copy that outlives its source would be
// left dangling.
struct EnumType {
    const char* name;
    std::initializer_list<const char*> values;  // 0, 1, 2...
};

// Position decides the number clients see: TestStateNotMounted is 0, TestStateMonitoringStarted is
// 4 and TestStateStopping is 15. Inserting a name in the middle renumbers those after it, so new
// names belong at the end. TestAlarmLoc comes first in its list and so matches the 0 given to it
// in the header.
const EnumType kEnumerations[] = {
    {"ETestState",
     {"TestStateNotMounted", "TestStateTestTree", "TestStateMounting", "TestStateMonitoringStopped",
      "TestStateMonitoringStarted", "TestStateGeneratingReport", "TestStateSavingTestcaseWhileMonitoring",
      "TestStateSavingTestcaseWhileNotMonitoring", "TestStateLoadingFromFile", "TestStateClearing",
      "TestStateSMStructureScanInProgress", "TestStateSMStructureScanStopped", "TestStateSMAlarmScan",
      "TestStateSMChangingActivePath", "TestStateStarting", "TestStateStopping"}},
    {"ETestMode", {"TestModeCoupled", "TestModeThroughMode", "TestModeDualRx"}},
    {"EClockMode", {"ClockModeInternal", "ClockModeExternal", "ClockModeLoopTimed", "ClockModeBackplane"}},
    {"ETestAlarms", {"TestAlarmLoc"}},
};

// Each class: its default interface, IBaseObjectEvents its default source,
// and its own event interface.
struct ClassType {
    CLSID clsid;
    const char* name;
    IID interface;
    IID events;
};

constexpr ClassType kClasses[] = {
    {CLSID_ComTestConfiguration, "ComTestConfiguration", ITestConfiguration::iid, ITestConfigurationEvents::iid},
    {CLSID_ComTestInjection, "ComTestInjection", ITestInjection::iid, ITestInjectionEvents::iid},
    {CLSID_ComTestStatistic, "ComTestStatistic", ITestStatistic::iid, ITestStatisticEvents::iid},
};

// Appends to whatever the library already holds and checks for no duplicates, so a second call on
// the same library would add the same types again.
void AddTestCaseTypes(TypeLibrary& library) {
    for (const EnumType& type : kEnumerations) {
        EnumDescription described{.name = type.name};
        // The size is read while the argument is being built, before the push, so it equals the
        // number of names already stored: TestModeCoupled gets 0, TestModeThroughMode 1,
        // TestModeDualRx 2.
        for (const char* value : type.values)
            described.values.push_back({value, static_cast<LONG>(described.values.size())});
        library.enumerations.push_back(std::move(described));
    }
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<ITestConfiguration>());
    // The flag is passed for the interfaces derived from DispInterface, here the event interfaces,
    // and left out for those with methods of their own.
    library.interfaces.push_back(DescribeInterface<ITestConfigurationEvents>(true));
    library.interfaces.push_back(DescribeInterface<ITestInjection>());
    library.interfaces.push_back(DescribeInterface<ITestInjectionEvents>(true));
    library.interfaces.push_back(DescribeInterface<ITestStatistic>());
    library.interfaces.push_back(DescribeInterface<ITestStatisticEvents>(true));
    // COM allows one default per direction, so the default incoming and the default source entry
    // can stand side by side. A client that connects just to the default source hears
    // IBaseObjectEvents; for the class's own events it has to ask for that interface by its IID.
    for (const ClassType& type : kClasses)
        library.coclasses.push_back({.clsid = type.clsid,
                                     .name = type.name,
                                     .interfaces = {{type.interface, IMPLTYPEFLAG_FDEFAULT},
                                                    {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                                    {type.events, IMPLTYPEFLAG_FSOURCE}}});
}

// Objects at namespace scope in one file are initialized in the order they are defined. Standing
// after the tables, this object finds them ready even if the function were called straight from
// its constructor.
const quor::transport::PirrowTypeLibraryPart kTestCaseTypes{AddTestCaseTypes};

}  // namespace
