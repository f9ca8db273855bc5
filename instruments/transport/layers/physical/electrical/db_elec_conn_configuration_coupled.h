#pragma once
// The electrical connector's configuration: the line coding that both
// directions share, and the receiver's termination or the transmitter's
// line build-out. Every valid set is empty until the controller learns
// the signal carried; the line coding holds 5, outside its enumeration,
// until then.
#include <cstdint>

#include "instruments/transport/layers/common/layer_coupled_record.h"

inline constexpr std::uint8_t kNoLineCoding = 5;

class DbElecConnConfigurationCoupled : public LayerCoupledRecord {
public:
    // The twin's line coding stored as it is, without validation, and sent
    // when it changed; the termination and line build-out stay each side's.
    void SyncFromCoupled(DbCoupledObject& coupled) override;

    DbDataValidList<std::uint8_t>& LineCoding() const;

protected:
    DbElecConnConfigurationCoupled(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerCoupledRecord(rows, identifier, false) {}
};

inline constexpr LayerMember kElecConnConfigurationRxMembers[] = {
    Set<std::uint8_t>("LineCoding", {}, kNoLineCoding),
    Set<std::uint8_t>("TerminationMode", {}, 0),
};
static_assert(CheckLayerMembers(kElecConnConfigurationRxMembers));
inline constexpr LayerMember kElecConnConfigurationTxMembers[] = {
    Set<std::uint8_t>("LineCoding", {}, kNoLineCoding),
    Set<std::uint8_t>("Lbo", {}, 6),
};
static_assert(CheckLayerMembers(kElecConnConfigurationTxMembers));

class DbElecConnConfigurationRx final : public DbElecConnConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kElecConnConfigurationRxMembers;
    explicit DbElecConnConfigurationRx(const DbObjectIdentifier& identifier)
        : DbElecConnConfigurationCoupled(kMembers, identifier) {}
};

// Its line build-out holds 0 until the first reset.
class DbElecConnConfigurationTx final : public DbElecConnConfigurationCoupled {
public:
    static constexpr std::span<const LayerMember> kMembers = kElecConnConfigurationTxMembers;
    explicit DbElecConnConfigurationTx(const DbObjectIdentifier& identifier);
};
