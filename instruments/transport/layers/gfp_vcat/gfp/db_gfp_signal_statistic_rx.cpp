/*
 * Keeps two sets of a channel's alarms and errors: the base's full lists, and shorter copies
 * without the payload FCS error and the reserved CMF alarm. The overridden getters return the
 * copies, so code that walks them misses those two members. Defaults and resets therefore treat
 * the two by hand before calling the base.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_statistic_rx.h"

namespace {

constexpr auto kFcs = LayerMemberOf<DbData<ErrorContainer>>(DbGfpSignalStatisticRx::kMembers, "ErrorPFcs");
constexpr auto kReservedCmf = LayerMemberOf<DbData<AlarmContainer>>(DbGfpSignalStatisticRx::kMembers, "AlarmReservedCmf");

}  // namespace

// The lists are copied through the base's getters by qualified name, since the overrides would
// return the very members being built.
DbGfpSignalStatisticRx::DbGfpSignalStatisticRx(const DbObjectIdentifier& identifier)
    : GfpCountedStatistic(kMembers, kGfpSignalCountersRx, identifier),
      tracked_alarms_(LayerStatistic::GetAlarms()),
      tracked_errors_(LayerStatistic::GetErrors()) {
    // Entries are matched by the member's address, not by key; LOCS stays.
    std::erase_if(tracked_alarms_, [&](const auto& entry) { return entry.second == &ReservedCmf(); });
    std::erase_if(tracked_errors_, [&](const auto& entry) { return entry.second == &Fcs(); });
}

void DbGfpSignalStatisticRx::SetDefaults() {
    Fcs().GetModifiableValue().Reset();
    ReservedCmf().GetModifiableValue().Reset();
    GfpCountedStatistic::SetDefaults();
}

void DbGfpSignalStatisticRx::ResetToAbsent() {
    Fcs().GetModifiableValue().ResetToAbsent();
    ReservedCmf().GetModifiableValue().ResetToAbsent();
    GfpCountedStatistic::ResetToAbsent();
}

DbData<ErrorContainer>& DbGfpSignalStatisticRx::Fcs() const { return Get(kFcs); }
DbData<AlarmContainer>& DbGfpSignalStatisticRx::ReservedCmf() const { return Get(kReservedCmf); }
