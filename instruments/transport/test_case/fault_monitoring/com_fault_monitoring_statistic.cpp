/*
 * Hands a client a new alarm object filled from the fault record's current value, so that later
 * changes of the record need another call.
 */
#include "instruments/transport/test_case/fault_monitoring/com_fault_monitoring_statistic.h"

#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"

namespace quor::transport {

HRESULT ComFaultMonitoringStatistic::GetAlarm(EFaultMonitoringAlarmType type, IAlarm** alarm) {
    return Frame(IFaultMonitoringStatistic::iid, [&]() -> HRESULT {
        DbFaultMonitoringStatistic* statistic = RequireDbObjectAs<DbFaultMonitoringStatistic>();
        if (!alarm) ComInstrumentErrorInfo::Throw(E_POINTER);
        *alarm = nullptr;
        // The smart pointer releases the item on an early exit; Detach passes its reference to the
        // caller only after the value is set.
        CComPtr<ComAlarm> item;
        const HRESULT made = ComAlarm::CreateInstance(&item.p);
        if (FAILED(made)) return made;
        {
            // The key is held across both the update request and the reading of the value.
            DbObjectKey key(statistic);
            item->SetAlarm(statistic->GetAlarm(type).GetValue());
        }
        *alarm = item.Detach();
        return S_OK;
    });
}

}  // namespace quor::transport
