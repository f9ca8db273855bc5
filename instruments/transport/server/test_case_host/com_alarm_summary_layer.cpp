/*
 * Answers for one layer's snapshot: each getter gives Answer a function that picks a single value
 * from the stored record.
 */
#include "instruments/transport/server/test_case_host/com_alarm_summary_layer.h"

namespace quor::transport {

const char* ComAlarmSummaryLayer::GetProgId() { return "Quor.Pirrow.ComAlarmSummary.1"; }

HRESULT ComAlarmSummaryLayer::get_Current(EAlarmState* state) {
    return Answer(state, [](const AlarmSummaryLayer& layer) { return State(layer.GetCurrent()); });
}

HRESULT ComAlarmSummaryLayer::get_History(EAlarmState* state) {
    return Answer(state, [](const AlarmSummaryLayer& layer) { return State(layer.GetHistory()); });
}

HRESULT ComAlarmSummaryLayer::get_LayerId(EAlarmSummaryLayer* layer) {
    // The cast needs no range check, as the enumeration takes any LONG.
    return Answer(layer, [](const AlarmSummaryLayer& record) { return static_cast<EAlarmSummaryLayer>(record.GetLayerId()); });
}

}  // namespace quor::transport
