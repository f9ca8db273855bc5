// The dispatch tables of alarm_summary_interfaces.h, and the types they add
// to the server's type library.
#include "instruments/transport/server/test_case_host/alarm_summary_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

// Late-bound clients reach the getters by these numbers, so renumbering them would break clients
// already built.
template <>
const DispatchTable& quor::com::dispatch_table<IAlarmSummaryLayer>() {
    using I = IAlarmSummaryLayer;
    // Built once, on the first call, and then handed out by reference for the life of the module.
    static const DispatchTable table{
        prop_get(1, "Current", &I::get_Current),
        prop_get(2, "History", &I::get_History),
        prop_get(3, "LayerId", &I::get_LayerId),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IAlarmSummary>() {
    using I = IAlarmSummary;
    // Lists only the methods that IAlarmSummary adds to IBaseObject. A new one needs a number that
    // neither this table nor the base uses.
    static const DispatchTable table{
        method(25, "GetAvailableAlarmSummaryLayers", &I::GetAvailableAlarmSummaryLayers),
        method(26, "GetAlarmSummaryLayer", &I::GetAlarmSummaryLayer),
        method(27, "GetGlobalAlarm", &I::GetGlobalAlarm),
        method(28, "GetSdtAlarm", &I::GetSdtAlarm),
        method(29, "GetLogFullAlarm", &I::GetLogFullAlarm),
        method(30, "GetLocAlarm", &I::GetLocAlarm),
        method(31, "GetAlarmSummaryLayerList", &I::GetAlarmSummaryLayerList),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IAlarmSummaryEvents>() {
    // Empty because the interface declares no events of its own.
    static const DispatchTable table{};
    return table;
}

namespace {

// A name's place decides its value in the type library: the first is 1 and the last of the 23 is
// 23. A name put in the middle would shift the values of all that follow, so new names belong at
// the end.
constexpr const char* kLayerNames[] = {
    "AlarmSummaryLayerPhysLOS",   "AlarmSummaryLayerPhysFreq", "AlarmSummaryLayerPatternBer",
    "AlarmSummaryLayerPatternLSS", "AlarmSummaryLayerSectionRs", "AlarmSummaryLayerLineMs",
    "AlarmSummaryLayerHop",       "AlarmSummaryLayerLop",      "AlarmSummaryLayerTcm",
    "AlarmSummaryLayerVcat",      "AlarmSummaryLayerGfp",      "AlarmSummaryLayerLaps",
    "AlarmSummaryLayerDs1",       "AlarmSummaryLayerDs3",      "AlarmSummaryLayerE1",
    "AlarmSummaryLayerE2",        "AlarmSummaryLayerE3",       "AlarmSummaryLayerE4",
    "AlarmSummaryLayerOtu",       "AlarmSummaryLayerOdu",      "AlarmSummaryLayerOpu",
    "AlarmSummaryLayerLinkLoss",  "AlarmSummaryLayerPhysicalErrors",
};

// Called with the library to extend; adds the enumeration, the three interfaces, and then the two
// classes that refer to those interfaces by id.
void AddAlarmSummaryTypes(TypeLibrary& library) {
    EnumDescription layers{.name = "EAlarmSummaryLayer"};
    // The size is read before the push, so the first name sees 0 and gets 1.
    for (const char* name : kLayerNames) layers.values.push_back({name, static_cast<LONG>(layers.values.size() + 1)});
    library.enumerations.push_back(std::move(layers));
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<IAlarmSummaryLayer>());
    library.interfaces.push_back(DescribeInterface<IAlarmSummary>());
    library.interfaces.push_back(DescribeInterface<IAlarmSummaryEvents>(true));
    // IBaseObjectEvents is the default source, so a client that connects to the default events
    // hears the base object's; the summary's own events interface has to be asked for.
    library.coclasses.push_back({.clsid = CLSID_ComAlarmSummary,
                                 .name = "ComAlarmSummary",
                                 .interfaces = {{IAlarmSummary::iid, IMPLTYPEFLAG_FDEFAULT},
                                                {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                                {IAlarmSummaryEvents::iid, IMPLTYPEFLAG_FSOURCE}}});
    library.coclasses.push_back({.clsid = CLSID_ComAlarmSummaryLayer,
                                 .name = "ComAlarmSummaryLayer",
                                 .interfaces = {{IAlarmSummaryLayer::iid, IMPLTYPEFLAG_FDEFAULT}}});
}

// Its construction at module load passes the function on; nothing else in the code here calls
// AddAlarmSummaryTypes.
const quor::transport::PirrowTypeLibraryPart kAlarmSummaryTypes{AddAlarmSummaryTypes};

}  // namespace
