#pragma once
// A snapshot of one alarm of a signal layer.
#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/object_model/com_statistic_item.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComAlarm = "{8AF1B217-0799-4B98-A094-3BF11572BBA5}"_guid;

class ComAlarm final : public ComStatisticItem<ComAlarm, CLSID_ComAlarm, IAlarm, AlarmContainer> {
public:
    // HistoryState, CurrentState, AlarmedSeconds and the changed flag.
    void SetAlarm(const AlarmContainer& alarm) { SetRecord(alarm); }

    HRESULT get_CurrentState(EAlarmState* state) override;
    HRESULT get_HistoryState(EAlarmState* state) override;
    HRESULT get_AlarmedSeconds(LONG* seconds) override;
};

}  // namespace quor::transport
