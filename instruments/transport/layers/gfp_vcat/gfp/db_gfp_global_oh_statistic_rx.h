#pragma once
// The header fields of the last GFP frame of one kind (data, management or
// reserved) that the module received, with whether it has one to report.
// The narrow fields' ranges are the controller's, 0..0 until it resets them.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kGfpGlobalOhStatisticRxMembers[] = {
    Plain<bool>("OhFrameValid"),
    Plain<std::uint16_t>("OhPli"),
    Plain<std::uint16_t>("OhCHec"),
    Range<std::uint8_t>("OhPti", 0, 0, 0),
    Range<std::uint8_t>("OhPfi", 0, 0, 0),
    Range<std::uint8_t>("OhExi", 0, 0, 0),
    Plain<std::uint8_t>("OhUpi"),
    Plain<std::uint16_t>("OhTHec"),
    Plain<std::uint8_t>("OhCid"),
    Plain<std::uint8_t>("OhSpare"),
    Plain<std::uint16_t>("OhEHec"),
};
static_assert(CheckLayerMembers(kGfpGlobalOhStatisticRxMembers));

class DbGfpGlobalOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpGlobalOhStatisticRxMembers;
    explicit DbGfpGlobalOhStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}

    // The fields back to 0 as well.
    void ResetToAbsent() override {
        ResetDescribed();
        LayerStatistic::ResetToAbsent();
    }
};
