#pragma once
// The client's view of the test's alarm summary: the supported layers, a
// snapshot of one layer or of every layer in use, and the four test-wide
// alarms.
#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/server/test_case_host/alarm_summary_interfaces.h"

class DbAlarmSummaryStatistic;

namespace quor::transport {

class ComAlarmSummary
    : public ComBaseObject<ComAlarmSummary, CLSID_ComAlarmSummary, IAlarmSummary, IAlarmSummary::iid,
                           LIBID_PirrowLib, IAlarmSummaryEvents> {
public:
    HRESULT GetAvailableAlarmSummaryLayers(IAlarmSummaryLayerIdList** layers) override;
    // 0xC0040405 "Layer not supported" for a layer without a record.
    HRESULT GetAlarmSummaryLayer(EAlarmSummaryLayer layer, IAlarmSummaryLayer** snapshot) override;
    HRESULT GetGlobalAlarm(IAlarm** alarm) override;
    HRESULT GetSdtAlarm(IAlarm** alarm) override;
    HRESULT GetLogFullAlarm(IAlarm** alarm) override;
    HRESULT GetLocAlarm(IAlarm** alarm) override;
    // The layers in use, in the summary's order; none gives an empty list.
    HRESULT GetAlarmSummaryLayerList(IAlarmSummaryLayerList** layers) override;

private:
    using AlarmGetter = DbData<AlarmContainer>& (DbAlarmSummaryStatistic::*)();
    HRESULT GetAlarm(IAlarm** alarm, AlarmGetter get);
};

}  // namespace quor::transport
