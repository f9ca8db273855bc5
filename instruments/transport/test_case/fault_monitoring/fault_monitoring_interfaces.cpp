// The dispatch tables of fault_monitoring_interfaces.h, and the types they
// add to the server's type library.
#include "instruments/transport/test_case/fault_monitoring/fault_monitoring_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

template <>
const DispatchTable& quor::com::dispatch_table<IFaultMonitoringStatistic>() {
    // Built on the first call and shared by later ones; 25 is the dispatch id under which
    // late-bound clients call the method.
    static const DispatchTable table{method(25, "GetAlarm", &IFaultMonitoringStatistic::GetAlarm).help({}, "AlarmType")};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IFaultMonitoringStatisticEvents>() {
    // The event interface has no methods of its own, so its table is empty.
    static const DispatchTable table{};
    return table;
}

namespace {

void AddFaultMonitoringTypes(TypeLibrary& library) {
    // The C++ enumeration declares no enumerators, so clients learn the name from this entry; its
    // 0 must match the value the record compares with.
    library.enumerations.push_back(
        {.name = "EFaultMonitoringAlarmType", .values = {{"FaultMonitoringAlarmTypeHighTemp", 0}}});
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<IFaultMonitoringStatistic>());
    library.interfaces.push_back(DescribeInterface<IFaultMonitoringStatisticEvents>(true));
    // One default interface to call and one default event source; the record's own event interface
    // is a further source without the default flag.
    library.coclasses.push_back(
        {.clsid = CLSID_ComFaultMonitoringStatistic,
         .name = "ComFaultMonitoringStatistic",
         .interfaces = {{IFaultMonitoringStatistic::iid, IMPLTYPEFLAG_FDEFAULT},
                        {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                        {IFaultMonitoringStatisticEvents::iid, IMPLTYPEFLAG_FSOURCE}}});
}

// Constructed during static initialization, which hands over the function without any call from
// elsewhere.
const quor::transport::PirrowTypeLibraryPart kFaultMonitoringTypes{AddFaultMonitoringTypes};

}  // namespace
