/*
 * Keeps the run figures of a test: reads go through ReadMember, writes through StoreUnchecked,
 * which leaves out the checks of WriteMember because the members are read-only here.
 */
#include "instruments/transport/test_case/db_test_statistics.h"

#include "instruments/transport/database/db_member_access.h"

DbTestStatistics::DbTestStatistics(const DbObjectIdentifier& identifier) : DbBaseStatistic(identifier, false) {
    // Both the registration and the read-only loop run over this list, so a new member of the
    // class has to join it to get either.
    const std::initializer_list<DbDataBase*> own{&start_time_, &elapsed_time_, &is_mounted_, &is_running_,
                                                 &alarm_loc_};
    AddMembers(*this, own);
    SetState(ObjectStateReadOnly);
    for (DbDataBase* member : own) member->SetState(ObjectStateReadOnly);
}

void DbTestStatistics::SetDefaults() {
    start_time_.Set(0);
    elapsed_time_.Set(0);
    is_mounted_.Set(false);
    is_running_.Set(false);
    // Changed in place; storing a fresh container would lose the history and seconds.
    alarm_loc_.GetModifiableValue().ClearCurrent();
}

std::int64_t DbTestStatistics::GetStartTime() { return ReadMember(*this, start_time_); }
std::int64_t DbTestStatistics::GetElapsedTime() { return ReadMember(*this, elapsed_time_); }
bool DbTestStatistics::GetIsMounted() { return ReadMember(*this, is_mounted_); }
bool DbTestStatistics::GetIsRunning() { return ReadMember(*this, is_running_); }
const AlarmContainer& DbTestStatistics::GetAlarmLoc() { return ReadMember(*this, alarm_loc_); }

namespace {

// Stores first, so that an update sent by AutoUpdate carries the new value. T is deduced from both
// arguments, so their types must match exactly.
template <class T>
void StoreUnchecked(DbObject& object, DbData<T>& member, T value) {
    member.Set(value);
    object.AutoUpdate();
}

}  // namespace

void DbTestStatistics::SetStartTime(std::int64_t seconds) { StoreUnchecked(*this, start_time_, seconds); }
void DbTestStatistics::SetElapsedTime(std::int64_t milliseconds) { StoreUnchecked(*this, elapsed_time_, milliseconds); }
void DbTestStatistics::SetIsMounted(bool mounted) { StoreUnchecked(*this, is_mounted_, mounted); }
void DbTestStatistics::SetIsRunning(bool running) { StoreUnchecked(*this, is_running_, running); }
