#pragma once
// The module's own faults ("Statistic" of "FaultMonitoring"): its high
// temperature alarm, as the module reports it.
#include <cstdint>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"

// Values of EFaultMonitoringAlarmType.
enum : std::int32_t { FaultMonitoringAlarmTypeHighTemp = 0 };

class DbFaultMonitoringStatistic : public DbBaseStatistic {
public:
    explicit DbFaultMonitoringStatistic(const DbObjectIdentifier& identifier);

    void SetDefaults() override;
    // The high temperature alarm; only its own type asks the owner first.
    DbData<AlarmContainer>& GetAlarm(std::int32_t type);

private:
    DbData<AlarmContainer> high_temperature_{DbDataIdentifier("High Temperature Alarm")};
};
