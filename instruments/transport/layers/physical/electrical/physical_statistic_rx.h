#pragma once
// The receive statistics of a physical interface: the described rows and
// the 64-bit rates with exact bounds (wide_range_members.h). The defaults
// reset both; a reset to absent zeros the rates (but those kept) and the
// measurements (the rows' ranges of doubles), the input status staying.
#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/layers/physical/electrical/wide_range_members.h"

class PhysicalStatisticRx : public LayerStatistic {
public:
    PhysicalStatisticRx(std::span<const LayerMember> rows, std::span<const WideRange> wide,
                        const DbObjectIdentifier& identifier)
        : LayerStatistic(rows, identifier), wide_(wide, *this) {}

    void SetDefaults() override {
        wide_.Reset();
        LayerStatistic::SetDefaults();
    }
    void ResetToAbsent() override;
    const WideRangeMembers& Wide() const { return wide_; }

private:
    WideRangeMembers wide_;
};
