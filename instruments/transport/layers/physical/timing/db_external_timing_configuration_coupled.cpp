/*
 * Implements the resets of the external timing configurations and the copying of shared members
 * between the two directions. The common reset runs first, and the transmitter adds its own steps
 * after it.
 */
#include "instruments/transport/layers/physical/timing/db_external_timing_configuration_coupled.h"

#include <set>

void DbExternalTimingConfigurationCoupled::SetDefaults() {
    const std::span<const LayerMember> rows = Members().Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // ClockMode and Lbo have no fixed set, so whatever set they hold at this point is kept.
        if (rows[row].valid.empty()) continue;
        std::set<std::uint8_t> valid;
        for (double value : rows[row].valid) valid.insert(static_cast<std::uint8_t>(value));
        Byte({row}).SetValidValues(valid);
    }
    ResetDescribed();
}

void DbExternalTimingConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    auto& twin = dynamic_cast<DbExternalTimingConfigurationCoupled&>(coupled);
    if (!twin.IsOwner()) twin.RequestUpdateFromOwner();
    DbChangeFlags flags;
    // |= evaluates each Set, so all three members are copied even after one has changed.
    for (const auto member : kTimingShared) flags |= Byte(member).Set(twin.Byte(member).GetValue());
    if (flags.IsValueChanged()) AutoUpdate();
}

DbExternalTimingConfigurationTx::DbExternalTimingConfigurationTx(const DbObjectIdentifier& identifier)
    : DbExternalTimingConfigurationCoupled(kMembers, identifier) {
    DbExternalTimingConfigurationCoupled::SetDefaults();
    // The member table gives 6 as the default; a new record starts at 0 instead.
    Byte(kTimingLbo).Set(0);
}

void DbExternalTimingConfigurationTx::SetDefaults() {
    DbExternalTimingConfigurationCoupled::SetDefaults();
    Byte(kTimingClockMode).SetState(ObjectStateEditable);
}
