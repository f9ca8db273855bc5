/*
 * Gives access to the measurement's results, which are kept in two ways: the shortest, longest and
 * last times are members of the class, the others come from the table kSdtStatisticRxMembers.
 * Getters refresh through ReadMember, and both resets zero the times before the base does its
 * part.
 */
#include "instruments/transport/layers/physical/sdt/db_sdt_statistic_rx.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

template <std::size_t Row>
constexpr LayerHandle<DbData<std::uint64_t>> kTime{Row};
// Rows are looked up by name at compile time, so reordering the table does not mix up the
// accessors below.
constexpr std::size_t kAverage = LayerMemberOf<DbData<std::uint64_t>>(kSdtStatisticRxMembers, "AverageTime").row;
constexpr std::size_t kTotal = LayerMemberOf<DbData<std::uint64_t>>(kSdtStatisticRxMembers, "TotalTime").row;
constexpr std::size_t kCount = LayerMemberOf<DbData<std::uint64_t>>(kSdtStatisticRxMembers, "TotalCount").row;
constexpr LayerHandle<DbData<bool>> kRunning = LayerMemberOf<DbData<bool>>(kSdtStatisticRxMembers, "Running");

}  // namespace

DbSdtStatisticRx::DbSdtStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {
    // These three are not in the table, so they have to be added by hand.
    AddMembers(*this, {&shortest_, &longest_, &last_});
}

const AlarmContainer& DbSdtStatisticRx::GetSdtAlarm(int type) {
    const auto found = GetAlarms().find(static_cast<std::uint32_t>(type));
    // -1 is looked up as 4294967295; the sign test refuses it whatever the lookup finds.
    if (type < 0 || found == GetAlarms().end())
        throw ExceptionUnexpectedFailure("Unable to get SDT Alarm, reference not found", "DbSdtStatisticRx", __LINE__);
    return ReadMember(*this, *found->second);
}

std::uint64_t DbSdtStatisticRx::Read(const DbData<std::uint64_t>& member) { return ReadMember(*this, member); }

bool DbSdtStatisticRx::GetRunning() { return ReadMember(*this, Get(kRunning)); }

DbData<std::uint64_t>& DbSdtStatisticRx::AverageTime() const { return Get(kTime<kAverage>); }
DbData<std::uint64_t>& DbSdtStatisticRx::TotalTime() const { return Get(kTime<kTotal>); }
DbData<std::uint64_t>& DbSdtStatisticRx::TotalCount() const { return Get(kTime<kCount>); }

void DbSdtStatisticRx::ZeroTimes() {
    for (DbDataValidRange<std::uint64_t>* time : {&shortest_, &longest_, &last_}) time->Set(0);
    // Resets the members the table describes, except Running, whose row is marked Kept.
    ResetDescribed();
}

void DbSdtStatisticRx::SetDefaults() {
    ZeroTimes();
    DbBaseStatistic::SetDefaults();
}

void DbSdtStatisticRx::ResetToAbsent() {
    ZeroTimes();
    DbBaseStatistic::ResetToAbsent();
}
