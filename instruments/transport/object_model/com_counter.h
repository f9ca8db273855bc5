#pragma once
// A snapshot of one 64-bit counter of a signal layer.
#include "instruments/transport/database/counter_container.h"
#include "instruments/transport/object_model/com_statistic_item.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComCounter = "{B4590278-D5FB-450C-BE70-C3719249CB53}"_guid;

class ComCounter final : public ComStatisticItem<ComCounter, CLSID_ComCounter, ICounter, CounterContainer> {
public:
    // TotalCount and LastSecondCount.
    void SetCounter(const CounterContainer& counter) { SetRecord(counter); }

    HRESULT get_TotalCount(VARIANT* count) override;
    HRESULT get_LastSecondCount(VARIANT* count) override;
};

}  // namespace quor::transport
