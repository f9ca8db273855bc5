/*
 * Lets either direction's configuration take over its twin's line coding, reaching that member in
 * both tables through one locator.
 */
#include "instruments/transport/layers/physical/electrical/db_elec_conn_configuration_coupled.h"

namespace {
constexpr auto kLineCoding = LayerMemberOf<DbDataValidList<std::uint8_t>>(kElecConnConfigurationRxMembers, "LineCoding");
// The locator is built from the receiver's table but also used on transmitter records, so both
// tables must keep LineCoding in the same row.
static_assert(kLineCoding.row == LayerRowOf(kElecConnConfigurationTxMembers, "LineCoding"));
}  // namespace

DbDataValidList<std::uint8_t>& DbElecConnConfigurationCoupled::LineCoding() const { return Get(kLineCoding); }

void DbElecConnConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    // A reference cast throws std::bad_cast if the coupled object is of another kind.
    auto& twin = dynamic_cast<DbElecConnConfigurationCoupled&>(coupled);
    // A twin that does not own its data is refreshed first, so that the value copied is current.
    if (!twin.IsOwner()) twin.RequestUpdateFromOwner();
    if (LineCoding().Set(twin.LineCoding().GetValue()).IsValueChanged()) AutoUpdate();
}

DbElecConnConfigurationTx::DbElecConnConfigurationTx(const DbObjectIdentifier& identifier)
    : DbElecConnConfigurationCoupled(kMembers, identifier) {
    // Replaces the 6 given in the member table.
    Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "Lbo")).Set(0);
}
