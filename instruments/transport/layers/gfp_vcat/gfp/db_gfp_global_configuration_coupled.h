#pragma once
// The GFP settings all channels of one signal share: the client data
// frame's user payload identifier (EGfpCdfUpi) and the extension header
// mode (EGfpExi). Their valid values are the controller's, none until it
// resets them. Each direction takes over its twin's values unchecked.
#include <cstdint>

#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr LayerMember kGfpGlobalConfigurationMembers[] = {
    Set<std::uint8_t>("CdfUpi", {}, 0),
    Set<std::uint8_t>("ExtensionMode", {}, 0),
};
static_assert(CheckLayerMembers(kGfpGlobalConfigurationMembers));

class DbGfpGlobalConfigurationCoupled : public LayerCoupledRecord {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpGlobalConfigurationMembers;
    using Setting = DbDataValidList<std::uint8_t>;

    explicit DbGfpGlobalConfigurationCoupled(const DbObjectIdentifier& identifier);

    Setting& CdfUpi() const { return Get(LayerMemberOf<Setting>(kMembers, "CdfUpi")); }
    Setting& ExtensionMode() const { return Get(LayerMemberOf<Setting>(kMembers, "ExtensionMode")); }

    // Both values stored as they are; sent when one changed.
    void SyncFromCoupled(DbCoupledObject& coupled) override;
    // The G.7041 code of the stored identifier, as stored (0 for none).
    std::uint8_t GetCdfUpiCode() const;
};

class DbGfpGlobalConfigurationRx : public DbGfpGlobalConfigurationCoupled {
public:
    using DbGfpGlobalConfigurationCoupled::DbGfpGlobalConfigurationCoupled;
};

class DbGfpGlobalConfigurationTx : public DbGfpGlobalConfigurationCoupled {
public:
    using DbGfpGlobalConfigurationCoupled::DbGfpGlobalConfigurationCoupled;
};
