#pragma once
// A snapshot of one layer of the alarm summary. It names the summary's
// ProgID as the source of its errors.
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/test_case/alarm_summary_layer.h"
#include "instruments/transport/server/test_case_host/alarm_summary_interfaces.h"

namespace quor::transport {

class ComAlarmSummaryLayer final
    : public ComStatisticItem<ComAlarmSummaryLayer, CLSID_ComAlarmSummaryLayer, IAlarmSummaryLayer, AlarmSummaryLayer> {
public:
    const char* GetProgId() override;
    void Refresh(const AlarmSummaryLayer& layer) { SetRecord(layer); }

    HRESULT get_Current(EAlarmState* state) override;
    HRESULT get_History(EAlarmState* state) override;
    HRESULT get_LayerId(EAlarmSummaryLayer* layer) override;
};

}  // namespace quor::transport
