#pragma once
// The client's view of the module's faults: a snapshot of its high
// temperature alarm.
#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/test_case/fault_monitoring/fault_monitoring_interfaces.h"

namespace quor::transport {

class ComFaultMonitoringStatistic
    : public ComBaseObject<ComFaultMonitoringStatistic, CLSID_ComFaultMonitoringStatistic, IFaultMonitoringStatistic,
                           IFaultMonitoringStatistic::iid, LIBID_PirrowLib, IFaultMonitoringStatisticEvents> {
public:
    HRESULT GetAlarm(EFaultMonitoringAlarmType type, IAlarm** alarm) override;
};

}  // namespace quor::transport
