/*
 * Keeps one alarm as a member of a statistic record and refreshes it from the record's owner on
 * request.
 */
#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"

DbFaultMonitoringStatistic::DbFaultMonitoringStatistic(const DbObjectIdentifier& identifier)
    : DbBaseStatistic(identifier, false) {
    AddMember(high_temperature_);
}

void DbFaultMonitoringStatistic::SetDefaults() {
    high_temperature_.GetModifiableValue().Reset();
    DbBaseStatistic::SetDefaults();
}

DbData<AlarmContainer>& DbFaultMonitoringStatistic::GetAlarm(std::int32_t type) {
    // Type 1, for example, gets the same member without a request, as last received.
    if (type == FaultMonitoringAlarmTypeHighTemp) RequestUpdateFromOwner();
    return high_temperature_;
}
