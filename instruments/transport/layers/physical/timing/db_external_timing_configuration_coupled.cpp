#include "instruments/transport/layers/physical/timing/db_external_timing_configuration_coupled.h"

#include <set>

namespace {
constexpr const char* kShared[] = {"InterfaceType", "Framing", "LineCoding"};
}  // namespace

void DbExternalTimingConfigurationCoupled::SetDefaults() {
    for (const LayerMember& row : Members().Rows()) {
        if (row.valid.empty()) continue;
        std::set<std::uint8_t> valid;
        for (double value : row.valid) valid.insert(static_cast<std::uint8_t>(value));
        Byte(row.name).SetValidValues(valid);
    }
    ResetDescribed();
}

void DbExternalTimingConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    auto& twin = dynamic_cast<DbExternalTimingConfigurationCoupled&>(coupled);
    if (!twin.IsOwner()) twin.RequestUpdateFromOwner();
    DbChangeFlags flags;
    for (const char* name : kShared) flags |= Byte(name).Set(twin.Byte(name).GetValue());
    if (flags.IsValueChanged()) AutoUpdate();
}

DbExternalTimingConfigurationTx::DbExternalTimingConfigurationTx(const DbObjectIdentifier& identifier)
    : DbExternalTimingConfigurationCoupled(kMembers, identifier) {
    DbExternalTimingConfigurationCoupled::SetDefaults();
    Byte("Lbo").Set(0);
}

void DbExternalTimingConfigurationTx::SetDefaults() {
    DbExternalTimingConfigurationCoupled::SetDefaults();
    Byte("ClockMode").SetState(ObjectStateEditable);
}
