#pragma once
// The pattern configurations of either direction: the pattern (its valid
// set given by the controller), its inversion and the user pattern in use
// (its range 0 to 0 until the controller's reset), which a coupled twin
// copies; the receiver adds live reception, which stays its own. The
// defaults, pattern 2^23-1, not inverted, user pattern 1, are stored
// unchecked.
#include <cstdint>

#include "instruments/transport/layers/common/layer_record.h"
#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr LayerMember kPatternConfigurationTxMembers[] = {
    Set<std::uint8_t>("Pattern", {}, 6),
    Plain<bool>("InvertedPatternStatus"),
    Range<std::uint8_t>("CurrentUserPatternIndex", 0, 0, 0),
};
inline constexpr LayerMember kPatternConfigurationRxMembers[] = {
    kPatternConfigurationTxMembers[0], kPatternConfigurationTxMembers[1], kPatternConfigurationTxMembers[2],
    Plain<bool>("ReceiveLiveStatus"),
};
static_assert(CheckLayerMembers(kPatternConfigurationRxMembers));

class DbPatternConfigurationCoupled : public LayerCoupledRecord {
public:
    static constexpr std::span<const LayerMember> kCoupled = kPatternConfigurationTxMembers;
    static constexpr auto kPattern = LayerMemberOf<DbDataValidList<std::uint8_t>>(kCoupled, "Pattern");
    static constexpr auto kInverted = LayerMemberOf<DbData<bool>>(kCoupled, "InvertedPatternStatus");
    static constexpr auto kIndex = LayerMemberOf<DbDataValidRange<std::uint8_t>>(kCoupled, "CurrentUserPatternIndex");
    static constexpr std::uint8_t kUserPattern = 16;

    void SetDefaults() override;
    // The twin's three values as its owner has them, unchecked; sent when
    // one changed.
    void SyncFromCoupled(DbCoupledObject& coupled) override;

    DbDataValidList<std::uint8_t>& Pattern() const { return Get(kPattern); }
    DbDataValidRange<std::uint8_t>& CurrentUserPatternIndex() const { return Get(kIndex); }

protected:
    DbPatternConfigurationCoupled(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier);
};

class DbPatternConfigurationTx final : public DbPatternConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kPatternConfigurationTxMembers;
    explicit DbPatternConfigurationTx(const DbObjectIdentifier& identifier)
        : DbPatternConfigurationCoupled(kMembers, identifier) {}
};

class DbPatternConfigurationRx final : public DbPatternConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kPatternConfigurationRxMembers;
    static constexpr auto kLive = LayerMemberOf<DbData<bool>>(kMembers, "ReceiveLiveStatus");
    explicit DbPatternConfigurationRx(const DbObjectIdentifier& identifier)
        : DbPatternConfigurationCoupled(kMembers, identifier) {}

    DbData<bool>& ReceiveLiveStatus() const { return Get(kLive); }
};
