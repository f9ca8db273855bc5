#pragma once
// The external Ethernet configuration of either direction: the signal
// interface and rate, one byte each. Their valid sets stay empty until the
// controller's first reset gives each {0}, so that nothing is accepted
// before the layer is mounted.
#include <cstdint>

#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr LayerMember kExternalEthernetConfigurationMembers[] = {
    Set<std::uint8_t>("SignalInterface", {}, 0),
    Set<std::uint8_t>("SignalRate", {}, 0),
};
static_assert(CheckLayerMembers(kExternalEthernetConfigurationMembers));

class DbExternalEthernetConfigurationCoupled : public LayerCoupledRecord {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalEthernetConfigurationMembers;

    explicit DbExternalEthernetConfigurationCoupled(const DbObjectIdentifier& identifier)
        : LayerCoupledRecord(kMembers, identifier, false) {
        DbExternalEthernetConfigurationCoupled::SetDefaults();
    }
    // Each of the twin's values validated here, stored and sent in turn; a
    // refused interface leaves the rate alone.
    void SyncFromCoupled(DbCoupledObject& coupled) override;
};

// The receive and transmit configurations add nothing.
class DbExternalEthernetConfigurationRx final : public DbExternalEthernetConfigurationCoupled {
public:
    using DbExternalEthernetConfigurationCoupled::DbExternalEthernetConfigurationCoupled;
};
class DbExternalEthernetConfigurationTx final : public DbExternalEthernetConfigurationCoupled {
public:
    using DbExternalEthernetConfigurationCoupled::DbExternalEthernetConfigurationCoupled;
};
