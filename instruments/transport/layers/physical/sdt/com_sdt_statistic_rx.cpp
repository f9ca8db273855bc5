/*
 * Hands a client one disruption alarm, which HandOutItem builds from the record's member of that
 * type.
 */
#include "instruments/transport/layers/physical/sdt/com_sdt_statistic_rx.h"

namespace quor::transport {

HRESULT ComSdtStatisticRx::GetAlarm(ESdtAlarmType type, IAlarm** alarm) {
    return Frame(ISdtStatisticRx::iid, [&] {
        DbSdtStatisticRx* statistic = RequireDbObjectAs<DbSdtStatisticRx>();
        return HandOutItem<ComAlarm>(
            statistic,
            [&] {
                // The result is dropped: the call refuses an unknown type before at() looks it up,
                // and refreshes the alarm.
                statistic->GetSdtAlarm(type);
                return statistic->GetAlarms().at(static_cast<std::uint32_t>(type));
            },
            alarm);
    });
}

}  // namespace quor::transport
