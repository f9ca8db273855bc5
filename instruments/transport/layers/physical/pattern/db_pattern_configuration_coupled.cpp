/*
 * Sets the coupled pattern configuration's defaults and copies the shared values from a twin,
 * ignoring a coupled object of another type.
 */
#include "instruments/transport/layers/physical/pattern/db_pattern_configuration_coupled.h"

DbPatternConfigurationCoupled::DbPatternConfigurationCoupled(std::span<const LayerMember> rows,
                                                             const DbObjectIdentifier& identifier)
    : LayerCoupledRecord(rows, identifier, false) {
    DbPatternConfigurationCoupled::SetDefaults();
}

void DbPatternConfigurationCoupled::SetDefaults() {
    LayerCoupledRecord::SetDefaults();
    CurrentUserPatternIndex().Set(1);
}

void DbPatternConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    auto* twin = dynamic_cast<DbPatternConfigurationCoupled*>(&coupled);
    if (!twin) return;
    // A twin that is not the owner may hold old values, so it is refreshed before the copy.
    if (!twin->IsOwner()) twin->RequestUpdateFromOwner();
    CopyFromTwin(*this, *twin, kPattern, kInverted, kIndex);
}
