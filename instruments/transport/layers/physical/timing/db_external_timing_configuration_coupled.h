#pragma once
// The external timing configuration of either direction: the interface
// type, framing and line coding both share, the receiver's termination,
// the transmitter's clock mode and line build-out. The defaults give every
// member that has a fixed valid set that set again before its value; the
// controllers narrow them by the interface types of both directions.
#include <cstdint>
#include <string_view>

#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr double kTimingInterfaceTypes[] = {0, 1, 2, 3, 4};
inline constexpr double kTimingFramings[] = {0, 1, 2, 3, 4, 5};
inline constexpr double kTimingLineCodings[] = {0, 1, 2};
inline constexpr double kTimingTerminations[] = {0, 1, 2};

inline constexpr LayerMember kExternalTimingConfigurationRxMembers[] = {
    Set<std::uint8_t>("InterfaceType", kTimingInterfaceTypes, 0),
    Set<std::uint8_t>("Framing", kTimingFramings, 0),
    Set<std::uint8_t>("LineCoding", kTimingLineCodings, 0),
    Set<std::uint8_t>("TerminationMode", kTimingTerminations, 0),
};
static_assert(CheckLayerMembers(kExternalTimingConfigurationRxMembers));
inline constexpr LayerMember kExternalTimingConfigurationTxMembers[] = {
    Set<std::uint8_t>("InterfaceType", kTimingInterfaceTypes, 0),
    Set<std::uint8_t>("Framing", kTimingFramings, 0),
    Set<std::uint8_t>("LineCoding", kTimingLineCodings, 0),
    Set<std::uint8_t>("ClockMode", {}, 0),
    Set<std::uint8_t>("Lbo", {}, 6),
};
static_assert(CheckLayerMembers(kExternalTimingConfigurationTxMembers));

using TimingByte = DbDataValidList<std::uint8_t>;
consteval LayerHandle<TimingByte> TimingRx(std::string_view name) {
    return LayerMemberOf<TimingByte>(kExternalTimingConfigurationRxMembers, name);
}
consteval LayerHandle<TimingByte> TimingTx(std::string_view name) {
    return LayerMemberOf<TimingByte>(kExternalTimingConfigurationTxMembers, name);
}
// The members by row: both directions have the shared ones in the same rows.
inline constexpr LayerHandle<TimingByte> kTimingInterfaceType = TimingRx("InterfaceType"),
                                         kTimingFraming = TimingRx("Framing"),
                                         kTimingLineCoding = TimingRx("LineCoding"),
                                         kTimingTermination = TimingRx("TerminationMode"),
                                         kTimingClockMode = TimingTx("ClockMode"), kTimingLbo = TimingTx("Lbo");
inline constexpr LayerHandle<TimingByte> kTimingShared[] = {kTimingInterfaceType, kTimingFraming, kTimingLineCoding};
static_assert(TimingTx("InterfaceType").row == kTimingInterfaceType.row && TimingTx("Framing").row == kTimingFraming.row &&
              TimingTx("LineCoding").row == kTimingLineCoding.row);

class DbExternalTimingConfigurationCoupled : public LayerCoupledRecord {
public:
    void SetDefaults() override;
    // The twin's shared values stored unvalidated, sent when one changed.
    // The controllers copy between the directions; nothing calls this.
    void SyncFromCoupled(DbCoupledObject& coupled) override;

    // A member by its row; a direction's own rows only on that direction.
    TimingByte& Byte(LayerHandle<TimingByte> member) const { return Get(member); }

protected:
    DbExternalTimingConfigurationCoupled(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerCoupledRecord(rows, identifier, false) {}
};

class DbExternalTimingConfigurationRx final : public DbExternalTimingConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalTimingConfigurationRxMembers;
    explicit DbExternalTimingConfigurationRx(const DbObjectIdentifier& identifier)
        : DbExternalTimingConfigurationCoupled(kMembers, identifier) {
        DbExternalTimingConfigurationCoupled::SetDefaults();
    }
};

// Its clock mode and line build-out hold 0 with no valid value until its
// controller's first reset; the defaults make the clock mode editable.
class DbExternalTimingConfigurationTx final : public DbExternalTimingConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalTimingConfigurationTxMembers;
    explicit DbExternalTimingConfigurationTx(const DbObjectIdentifier& identifier);
    void SetDefaults() override;
};
