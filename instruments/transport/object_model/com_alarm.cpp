/*
 * Answers the alarm properties from the record that SetAlarm stored: each getter hands Answer a
 * small function that reads one value from the AlarmContainer and converts it to the interface's
 * type.
 */
#include "instruments/transport/object_model/com_alarm.h"

namespace quor::transport {

HRESULT ComAlarm::get_CurrentState(EAlarmState* state) {
    return Answer(state, [](const AlarmContainer& alarm) { return State(alarm.GetCurrentState()); });
}

HRESULT ComAlarm::get_HistoryState(EAlarmState* state) {
    return Answer(state, [](const AlarmContainer& alarm) { return State(alarm.GetHistoryState()); });
}

HRESULT ComAlarm::get_AlarmedSeconds(LONG* seconds) {
    return Answer(seconds, [](const AlarmContainer& alarm) { return static_cast<LONG>(alarm.GetAlarmedSeconds()); });
}

}  // namespace quor::transport
