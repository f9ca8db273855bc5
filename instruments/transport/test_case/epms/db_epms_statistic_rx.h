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

    // Owned by the module; starts read-only.
    explicit DbEpmsStatisticRx(const DbObjectIdentifier& identifier);
    ~DbEpmsStatisticRx() override;

    // Each asks the owner for a current copy first.
    Count& GetEc() { return Current(LayerMemberOf<Count>(kEpmsMembers, "Ec")); }
    Seconds& GetEs() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Es")); }
    Seconds& GetSes() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Ses")); }
    Seconds& GetEfs() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Efs")); }
    Seconds& GetAs() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "As")); }
    Seconds& GetUas() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Uas")); }
    Ratio& GetEsr() { return Current(LayerMemberOf<Ratio>(kEpmsMembers, "Esr")); }
    Ratio& GetSesr() { return Current(LayerMemberOf<Ratio>(kEpmsMembers, "Sesr")); }
    Count& GetBbe() { return Current(LayerMemberOf<Count>(kEpmsMembers, "Bbe")); }
    Ratio& GetBber() { return Current(LayerMemberOf<Ratio>(kEpmsMembers, "Bber")); }
    Seconds& GetSep() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Sep")); }
    Ratio& GetSepi() { return Current(LayerMemberOf<Ratio>(kEpmsMembers, "Sepi")); }
    Seconds& GetDm() { return Current(LayerMemberOf<Seconds>(kEpmsMembers, "Dm")); }

private:
    template <class Data>
    Data& Current(LayerHandle<Data> handle) {
        RequestUpdateFromOwner();
        return Get(handle);
    }
};
