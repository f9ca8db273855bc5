#pragma once
// The PDH family's records, each made from its layer's member table:
//   - the configuration, a coupled object: its twin's described members
//     are copied as they stand, with no validation against this side's
//     sets, and the record is sent when one changed;
//   - the injection: both groups of the base, every type back to 0 at
//     defaults, then the table's members (the spare bits);
//   - the statistics: the table's alarms and errors are its maps, and its
//     range members (the spare bits) are made at their minimum until the
//     defaults give them their default.
#include <span>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_coupled_record.h"
#include "instruments/transport/layers/common/layer_statistic.h"

class PdhConfiguration : public LayerCoupledRecord {
public:
    // At its defaults; the valid sets stay empty until its controller fills them.
    PdhConfiguration(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier);

    void SyncFromCoupled(DbCoupledObject& coupled) override;
};

class PdhInjection : public LayerRecord<DbBaseInjection> {
public:
    PdhInjection(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier);

    void SetDefaults() override;
};

class PdhStatistic : public LayerStatistic {
public:
    PdhStatistic(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier);
};

// A layer's record type over its own table: `Family` (one of the three
// above) made with `Rows`, named by the layer as its record class.
template <class Family, const auto& Rows>
class PdhRecord : public Family {
public:
    static_assert(CheckLayerMembers(Rows));
    static constexpr std::span<const LayerMember> kMembers = Rows;
    explicit PdhRecord(const DbObjectIdentifier& identifier) : Family(kMembers, identifier) {}
};
