#pragma once
// The controller of one kind of frame's received header fields: the fields
// are meaningful (READ_ONLY) while the module has a valid frame of the
// kind, the extension header's only while that frame also carries a
// linear extension header (EXI 1), pending otherwise. Its own rule: the
// narrow fields' ranges set at each reset (PTI 0..7, PFI 0..1, EXI 0..15).
#include "instruments/transport/test_case/state/sctrl_facts.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_oh_statistic_rx.h"

namespace gfp_oh {

inline constexpr SCtrlFacts kFactBits = SCtrlFacts().Declare(3);
inline constexpr std::uint32_t FrameValid = kFactBits[0], FrameInvalid = kFactBits[1], NoExtension = kFactBits[2];
inline constexpr LayerFact kFacts[] = {{kOwnPart, "OhFrameValid", 1, FrameValid},
                                       {kOwnPart, "OhFrameValid", 0, FrameInvalid}};
using C = SCtrlCondition;
#define QUOR_GFP_OH_FIELD(member) {member, C::PendingDone, FrameValid}, {member, C::Pending, FrameInvalid}
#define QUOR_GFP_OH_EXTENSION(member) \
    {member, C::PendingDone, FrameValid}, {member, C::Pending, FrameInvalid | NoExtension}
inline constexpr SCtrlMemberRule kRules[] = {
    QUOR_GFP_OH_FIELD("OhPli"),        QUOR_GFP_OH_FIELD("OhCHec"),    QUOR_GFP_OH_FIELD("OhPti"),
    QUOR_GFP_OH_FIELD("OhPfi"),        QUOR_GFP_OH_FIELD("OhExi"),     QUOR_GFP_OH_FIELD("OhUpi"),
    QUOR_GFP_OH_FIELD("OhTHec"),       QUOR_GFP_OH_EXTENSION("OhCid"), QUOR_GFP_OH_EXTENSION("OhSpare"),
    QUOR_GFP_OH_EXTENSION("OhEHec"),
};
#undef QUOR_GFP_OH_FIELD
#undef QUOR_GFP_OH_EXTENSION
inline constexpr LayerControlRows kRows{.name = "GfpGlobalOhStatisticRx", .facts = kFacts, .rules = kRules};

}  // namespace gfp_oh

class SCtrlGfpGlobalOhStatisticRx : public LayerStatisticRules<SCtrlAppStatistic> {
public:
    SCtrlGfpGlobalOhStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : LayerStatisticRules(rows, layer, record), overhead_(static_cast<DbGfpGlobalOhStatisticRx&>(record)) {}

    // The ranges, then the defaults.
    void ResetDbObjects() override;

protected:
    std::uint32_t GetFacts() override;

private:
    DbGfpGlobalOhStatisticRx& overhead_;
};
