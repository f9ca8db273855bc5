#pragma once
// What the module tells of one GFP channel's injection: the event that
// ends a manual injection (10). Its defaults change nothing.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kGfpSignalInjectionFeedbackMembers[] = {Event("ManualErrorInjectionDoneEvent", 10)};
static_assert(CheckLayerMembers(kGfpSignalInjectionFeedbackMembers));

class DbGfpSignalInjectionFeedback : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpSignalInjectionFeedbackMembers;
    static constexpr std::uint8_t kDoneEvent = 10;
    explicit DbGfpSignalInjectionFeedback(const DbObjectIdentifier& identifier)
        : LayerStatistic(kMembers, identifier) {}
    void SetDefaults() override {}
};
