#pragma once
// A snapshot of one error of a signal layer.
#include "instruments/transport/database/error_container.h"
#include "instruments/transport/object_model/com_statistic_item.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComError = "{C925ACE9-77D0-444C-85FC-E6C01C8B7511}"_guid;

class ComError final : public ComStatisticItem<ComError, CLSID_ComError, IError, ErrorContainer> {
public:
    // Every field of the record.
    void SetError(const ErrorContainer& error) { SetRecord(error); }

    HRESULT get_CurrentState(EAlarmState* state) override;
    HRESULT get_HistoryState(EAlarmState* state) override;
    HRESULT get_ErroredSeconds(LONG* seconds) override;
    HRESULT get_Count(VARIANT* count) override;
    HRESULT get_Rate(DOUBLE* rate) override;
};

}  // namespace quor::transport
