#pragma once
// One GFP channel's settings in either direction: the channel identifier
// of the linear extension header and whether the payload FCS is generated
// for client data and client management frames. Each direction takes
// over its twin's values unchecked.
#include <cstdint>

#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr LayerMember kGfpSignalConfigurationMembers[] = {
    Plain<std::uint8_t>("Cid"),
    Plain<bool>("ClientDataPfiGenerationStatus", 1),
    Plain<bool>("ClientMgtPfiGenerationStatus", 0),
};
static_assert(CheckLayerMembers(kGfpSignalConfigurationMembers));

class DbGfpSignalConfigurationCoupled : public LayerCoupledRecord {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpSignalConfigurationMembers;
    static constexpr auto kCid = LayerMemberOf<DbData<std::uint8_t>>(kMembers, "Cid");
    static constexpr auto kDataPfi = LayerMemberOf<DbData<bool>>(kMembers, "ClientDataPfiGenerationStatus");
    static constexpr auto kMgtPfi = LayerMemberOf<DbData<bool>>(kMembers, "ClientMgtPfiGenerationStatus");

    explicit DbGfpSignalConfigurationCoupled(const DbObjectIdentifier& identifier)
        : LayerRecord(kMembers, identifier, false) {
        DbGfpSignalConfigurationCoupled::SetDefaults();
    }
    void SyncFromCoupled(DbCoupledObject& coupled) override { CopyFromTwin(*this, coupled, kCid, kDataPfi, kMgtPfi); }
};

class DbGfpSignalConfigurationRx : public DbGfpSignalConfigurationCoupled {
public:
    using DbGfpSignalConfigurationCoupled::DbGfpSignalConfigurationCoupled;
};

class DbGfpSignalConfigurationTx : public DbGfpSignalConfigurationCoupled {
public:
    using DbGfpSignalConfigurationCoupled::DbGfpSignalConfigurationCoupled;
};
