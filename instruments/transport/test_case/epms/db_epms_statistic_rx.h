#pragma once
// The error performance counters of one standard and end, as the module
// sends them: this side only mirrors them and resets them to zero.
#include <cstdint>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/layers/common/layer_record.h"

// Row order is the member's bit in the applicability masks.
inline constexpr LayerMember kEpmsMembers[] = {
    Range<std::uint64_t>("Ec", 0, 0, 0),  Range<std::uint32_t>("Es", 0, 0, 0),  Range<std::uint32_t>("Ses", 0, 0, 0),
    Range<std::uint32_t>("Efs", 0, 0, 0), Range<std::uint32_t>("As", 0, 0, 0),  Range<std::uint32_t>("Uas", 0, 0, 0),
    Range<double>("Esr", 0, 0, 0),        Range<double>("Sesr", 0, 0, 0),       Range<std::uint64_t>("Bbe", 0, 0, 0),
    Range<double>("Bber", 0, 0, 0),       Range<std::uint32_t>("Sep", 0, 0, 0), Range<double>("Sepi", 0, 0, 0),
    Range<std::uint32_t>("Dm", 0, 0, 0),
};
static_assert(CheckLayerMembers(kEpmsMembers));

class DbEpmsStatisticRx : public LayerRecord<DbBaseStatistic> {
public:
    using Count = DbDataValidRange<std::uint64_t>;
    using Seconds = DbDataValidRange<std::uint32_t>;
    using Ratio = DbDataValidRange<double>;
    static constexpr auto kEc = LayerMemberOf<Count>(kEpmsMembers, "Ec");
    static constexpr auto kEs = LayerMemberOf<Seconds>(kEpmsMembers, "Es");
    static constexpr auto kSes = LayerMemberOf<Seconds>(kEpmsMembers, "Ses");
    static constexpr auto kEfs = LayerMemberOf<Seconds>(kEpmsMembers, "Efs");
    static constexpr auto kAs = LayerMemberOf<Seconds>(kEpmsMembers, "As");
    static constexpr auto kUas = LayerMemberOf<Seconds>(kEpmsMembers, "Uas");
    static constexpr auto kEsr = LayerMemberOf<Ratio>(kEpmsMembers, "Esr");
    static constexpr auto kSesr = LayerMemberOf<Ratio>(kEpmsMembers, "Sesr");
    static constexpr auto kBbe = LayerMemberOf<Count>(kEpmsMembers, "Bbe");
    static constexpr auto kBber = LayerMemberOf<Ratio>(kEpmsMembers, "Bber");
    static constexpr auto kSep = LayerMemberOf<Seconds>(kEpmsMembers, "Sep");
    static constexpr auto kSepi = LayerMemberOf<Ratio>(kEpmsMembers, "Sepi");
    static constexpr auto kDm = LayerMemberOf<Seconds>(kEpmsMembers, "Dm");

    // Owned by the module; starts read-only.
    explicit DbEpmsStatisticRx(const DbObjectIdentifier& identifier);
    ~DbEpmsStatisticRx() override;

    // Each asks the owner for a current copy first.
    Count& GetEc() { return Current(kEc); }
    Seconds& GetEs() { return Current(kEs); }
    Seconds& GetSes() { return Current(kSes); }
    Seconds& GetEfs() { return Current(kEfs); }
    Seconds& GetAs() { return Current(kAs); }
    Seconds& GetUas() { return Current(kUas); }
    Ratio& GetEsr() { return Current(kEsr); }
    Ratio& GetSesr() { return Current(kSesr); }
    Count& GetBbe() { return Current(kBbe); }
    Ratio& GetBber() { return Current(kBber); }
    Seconds& GetSep() { return Current(kSep); }
    Ratio& GetSepi() { return Current(kSepi); }
    Seconds& GetDm() { return Current(kDm); }

private:
    template <class Data>
    Data& Current(LayerHandle<Data> handle) {
        RequestUpdateFromOwner();
        return Get(handle);
    }
};
