/*
 * Copies the coupled twin's values into this record, one member at a time in kMembers order.
 */
#include "instruments/transport/layers/physical/ethernet/db_external_ethernet_configuration_coupled.h"

void DbExternalEthernetConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    // A coupled object of another type makes this reference cast throw std::bad_cast.
    const auto& twin = dynamic_cast<const DbExternalEthernetConfigurationCoupled&>(coupled);
    for (std::size_t row = 0; row < kMembers.size(); ++row) {
        const LayerHandle<DbDataValidList<std::uint8_t>> handle{row};
        auto& member = Get(handle);
        const std::uint8_t value = twin.Get(handle).GetValue();
        member.Validate(value);
        member.SetValue(value);
        AutoUpdate();
    }
}
