#pragma once
// The transmit group's injection: the result of the last apply and the
// renumber and apply events, over its members' sequence indicators.
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"

inline constexpr LayerMember kVcgInjectionMembers[] = {
    Plain<bool>("InvalidSqStatus"),
    Event("RenumberSequenceIndicators", DbVcgGroupInjection::kRenumberEvent),
    Event("ApplyNewSequenceIndicators", DbVcgGroupInjection::kApplyEvent),
};
static_assert(CheckLayerMembers(kVcgInjectionMembers));

class DbVcgInjection : public DbVcgGroupInjection {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgInjectionMembers;
    static constexpr VcgDirectionNames kNames{"SequenceIndicator", "RenumberSequenceIndicators",
                                              "ApplyNewSequenceIndicators", "There are invalid SQ indicators.",
                                              "SCtrlVcgInjection: Apply new SQ failed"};

    explicit DbVcgInjection(const DbObjectIdentifier& identifier) : DbVcgGroupInjection(kNames, kMembers, identifier) {
        DbVcgInjection::SetDefaults();
    }
    // Only the apply's result; the base members keep their values.
    void SetDefaults() override { ResetDescribed(); }
};
