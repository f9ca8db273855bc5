/*
 * Bounds the three narrow received header fields at each reset, before the base resets the rest,
 * and adds to the base's facts whether the extension header is the linear one.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_oh_statistic_rx.h"

namespace {

using Field = DbDataValidRange<std::uint8_t>;
using Members = DbGfpGlobalOhStatisticRx;

struct FieldRange {
    LayerHandle<Field> field;
    std::uint8_t maximum;
};
constexpr FieldRange kRanges[] = {
    {LayerMemberOf<Field>(Members::kMembers, "OhPti"), 7},
    {LayerMemberOf<Field>(Members::kMembers, "OhPfi"), 1},
    {LayerMemberOf<Field>(Members::kMembers, "OhExi"), 15},
};
constexpr auto kExi = LayerMemberOf<Field>(Members::kMembers, "OhExi");
constexpr std::uint8_t kLinearExtension = 1;

}  // namespace

void SCtrlGfpGlobalOhStatisticRx::ResetDbObjects() {
    for (const FieldRange& range : kRanges) {
        overhead_.Get(range.field).SetMaximum(range.maximum);
        overhead_.Get(range.field).SetMinimum(0);
    }
    LayerStatisticRules::ResetDbObjects();
}

std::uint32_t SCtrlGfpGlobalOhStatisticRx::GetFacts() {
    const bool linear = overhead_.Get(kExi).GetValue() == kLinearExtension;
    // The bit marks absence: EXI 0 or 2 sets NoExtension, which holds CID, spare and eHEC pending
    // even with a valid frame, while EXI 1 adds nothing.
    return LayerStatisticRules::GetFacts() | (linear ? 0 : gfp_oh::NoExtension);
}
