#pragma once
// The group's configuration, one record per direction: whether LCAS is on,
// and the group type and size its controller fills from the membership.
// Nothing keeps the two directions in step.
#include <cstdint>

#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/layers/common/layer_record.h"

class DbVcgAppParam;

inline constexpr LayerMember kVcgConfigurationMembers[] = {
    Plain<bool>("LcasStatus"),
    Plain<std::uint32_t>("GroupType"),
    Plain<std::uint32_t>("GroupSize"),
};
static_assert(CheckLayerMembers(kVcgConfigurationMembers));

// Takes nothing from a twin: the group has none.
class VcgUncoupledRecord : public DbCoupledObject {
public:
    explicit VcgUncoupledRecord(const DbObjectIdentifier& identifier) : DbCoupledObject(identifier, false) {}
    void SyncFromCoupled(DbCoupledObject&) override {}
    // Nothing beside the described members.
    void SetDefaults() override {}
};

class DbVcgConfigurationCoupled : public LayerRecord<VcgUncoupledRecord> {
public:
    static constexpr std::span<const LayerMember> kMembers = kVcgConfigurationMembers;

    explicit DbVcgConfigurationCoupled(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier) {
        DbVcgConfigurationCoupled::SetDefaults();
    }

    DbData<std::uint32_t>& GroupType() const { return Get(LayerMemberOf<DbData<std::uint32_t>>(kMembers, "GroupType")); }
    DbData<std::uint32_t>& GroupSize() const { return Get(LayerMemberOf<DbData<std::uint32_t>>(kMembers, "GroupSize")); }
    DbData<bool>& LcasStatus() const { return Get(LayerMemberOf<DbData<bool>>(kMembers, "LcasStatus")); }

    // The group's parameters, for its clients; given by the controller.
    void SetGroup(DbVcgAppParam* group) { group_ = group; }
    DbVcgAppParam* GetGroup() const { return group_; }

private:
    DbVcgAppParam* group_ = nullptr;
};

class DbVcgConfigurationRx : public DbVcgConfigurationCoupled {
public:
    using DbVcgConfigurationCoupled::DbVcgConfigurationCoupled;
};

class DbVcgConfigurationTx : public DbVcgConfigurationCoupled {
public:
    using DbVcgConfigurationCoupled::DbVcgConfigurationCoupled;
};
