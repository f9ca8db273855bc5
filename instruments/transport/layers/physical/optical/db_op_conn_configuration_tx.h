#pragma once
// The optical connector's transmit configuration: the laser on or off and
// its wavelength. The wavelength's valid set stays empty until the
// controller's first reset gives it {1310, 1550}, so that nothing is
// accepted before the layer is mounted.
#include <cstdint>

#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kOpConnConfigurationTxMembers[] = {
    Plain<bool>("LaserStatus", 0),
    Set<std::uint8_t>("LaserWavelength", {}, 0),
};
static_assert(CheckLayerMembers(kOpConnConfigurationTxMembers));

class DbOpConnConfigurationTx final : public LayerRecord<DbObject> {
public:
    static constexpr std::span<const LayerMember> kMembers = kOpConnConfigurationTxMembers;
    static constexpr LayerHandle<DbData<bool>> kLaserStatus = LayerMemberOf<DbData<bool>>(kMembers, "LaserStatus");

    explicit DbOpConnConfigurationTx(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier, false) {}

    DbData<bool>& LaserStatus() const { return Get(kLaserStatus); }
};
