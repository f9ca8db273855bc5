#pragma once
// The module's service disruption results: the disruption alarm (type 0),
// the shortest, longest, last, average and total disruption times
// (microseconds), their count and whether the measurement runs. The
// module owns the record. The three extreme times are ranged [0, 2^63 - 1]
// until the controller narrows them; the kit's range rows hold their
// bounds as doubles, which cannot carry 2^63 - 1, so those members are the
// record's own.
#include <cstdint>
#include <limits>

#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kSdtStatisticRxMembers[] = {
    Alarm("ServiceDisruption", 0),      Plain<std::uint64_t>("AverageTime"), Plain<std::uint64_t>("TotalTime"),
    Plain<std::uint64_t>("TotalCount"), Kept(Plain<bool>("Running")),
};
static_assert(CheckLayerMembers(kSdtStatisticRxMembers));

class DbSdtStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kSdtStatisticRxMembers;
    static constexpr std::uint64_t kTimeLimit = std::numeric_limits<std::int64_t>::max();

    explicit DbSdtStatisticRx(const DbObjectIdentifier& identifier);

    // The alarm of `type`; "Unable to get SDT Alarm, reference not found"
    // for a type the record has not.
    const AlarmContainer& GetSdtAlarm(int type);
    // The member's value, brought up from the owner first.
    std::uint64_t Read(const DbData<std::uint64_t>& member);
    bool GetRunning();

    DbDataValidRange<std::uint64_t>& ShortestTime() { return shortest_; }
    DbDataValidRange<std::uint64_t>& LongestTime() { return longest_; }
    DbDataValidRange<std::uint64_t>& LastTime() { return last_; }
    DbData<std::uint64_t>& AverageTime() const;
    DbData<std::uint64_t>& TotalTime() const;
    DbData<std::uint64_t>& TotalCount() const;

    // The six values 0, then the base's; Running stays.
    void SetDefaults() override;
    void ResetToAbsent() override;

private:
    void ZeroTimes();

    DbDataValidRange<std::uint64_t> shortest_{DbDataIdentifier("ShortestTime"), 0, kTimeLimit};
    DbDataValidRange<std::uint64_t> longest_{DbDataIdentifier("LongestTime"), 0, kTimeLimit};
    DbDataValidRange<std::uint64_t> last_{DbDataIdentifier("LastTime"), 0, kTimeLimit};
};
