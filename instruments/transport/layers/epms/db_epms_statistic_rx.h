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

// The members' handles, for the accessors and the COM properties.
namespace epms {
using Count = DbDataValidRange<std::uint64_t>;
using Seconds = DbDataValidRange<std::uint32_t>;
using Ratio = DbDataValidRange<double>;
inline constexpr auto kEc = LayerMemberOf<Count>(kEpmsMembers, "Ec");
inline constexpr auto kEs = LayerMemberOf<Seconds>(kEpmsMembers, "Es");
inline constexpr auto kSes = LayerMemberOf<Seconds>(kEpmsMembers, "Ses");
inline constexpr auto kEfs = LayerMemberOf<Seconds>(kEpmsMembers, "Efs");
inline constexpr auto kAs = LayerMemberOf<Seconds>(kEpmsMembers, "As");
inline constexpr auto kUas = LayerMemberOf<Seconds>(kEpmsMembers, "Uas");
inline constexpr auto kEsr = LayerMemberOf<Ratio>(kEpmsMembers, "Esr");
inline constexpr auto kSesr = LayerMemberOf<Ratio>(kEpmsMembers, "Sesr");
inline constexpr auto kBbe = LayerMemberOf<Count>(kEpmsMembers, "Bbe");
inline constexpr auto kBber = LayerMemberOf<Ratio>(kEpmsMembers, "Bber");
inline constexpr auto kSep = LayerMemberOf<Seconds>(kEpmsMembers, "Sep");
inline constexpr auto kSepi = LayerMemberOf<Ratio>(kEpmsMembers, "Sepi");
inline constexpr auto kDm = LayerMemberOf<Seconds>(kEpmsMembers, "Dm");
}  // namespace epms

class DbEpmsStatisticRx : public LayerRecord<DbBaseStatistic> {
public:
    static constexpr std::span<const LayerMember> kMembers = kEpmsMembers;
    using Count = epms::Count;
    using Seconds = epms::Seconds;
    using Ratio = epms::Ratio;

    // Owned by the module; starts read-only.
    explicit DbEpmsStatisticRx(const DbObjectIdentifier& identifier);
    ~DbEpmsStatisticRx() override;

    // A copy at its defaults is left as it is and tells nobody: a notification would
    // announce a change that did not happen. The owner always resets and
    // sends.
    void SetDefaults() override;

    // Each asks the owner for a current copy first.
    Count& GetEc() { return Current(epms::kEc); }
    Seconds& GetEs() { return Current(epms::kEs); }
    Seconds& GetSes() { return Current(epms::kSes); }
    Seconds& GetEfs() { return Current(epms::kEfs); }
    Seconds& GetAs() { return Current(epms::kAs); }
    Seconds& GetUas() { return Current(epms::kUas); }
    Ratio& GetEsr() { return Current(epms::kEsr); }
    Ratio& GetSesr() { return Current(epms::kSesr); }
    Count& GetBbe() { return Current(epms::kBbe); }
    Ratio& GetBber() { return Current(epms::kBber); }
    Seconds& GetSep() { return Current(epms::kSep); }
    Ratio& GetSepi() { return Current(epms::kSepi); }
    Seconds& GetDm() { return Current(epms::kDm); }

protected:
    bool MembersAtDefaults() const override { return Members().AtDefaults(); }

private:
    template <class Data>
    Data& Current(LayerHandle<Data> handle) {
        RequestUpdateFromOwner();
        return Get(handle);
    }
};
