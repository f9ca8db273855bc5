/*
 * Resets, validates and invalidates the results of a layer's statistics object. The bulk
 * operations reach the containers through the virtual GetAlarms and GetErrors, so a layer without
 * any inherits the empty maps. Containers are changed in place, which yields no change flags;
 * sending therefore rests on the explicit Update calls in Validate and Invalidate.
 */
#include "instruments/transport/database/db_base_statistic.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/runtime/trace.h"

DbBaseStatistic::DbBaseStatistic(const DbObjectIdentifier& identifier, bool local) : DbObject(identifier, local) {
    AddMember(summary_alarm_);
    AddMember(summary_alarm_history_);
    AddMember(validity_flag_);
    SetAutoUpdate(false);
}

// The operation has to accept both AlarmContainer and ErrorContainer, which is why the callers
// pass generic lambdas.
template <class Operation>
void DbBaseStatistic::ForEachContainer(Operation operation) {
    for (const auto& [type, alarm] : GetAlarms()) operation(alarm->GetModifiableValue());
    for (const auto& [type, error] : GetErrors()) operation(error->GetModifiableValue());
}

const DbBaseStatistic::Alarms& DbBaseStatistic::GetAlarms() const {
    static const Alarms none;
    return none;
}

const DbBaseStatistic::Errors& DbBaseStatistic::GetErrors() const {
    static const Errors none;
    return none;
}

// Leaves the current summary alarm as it is, which is why IsCopyAtDefaults does not test it.
// Invalidate comes last so that what it sends is already reset.
void DbBaseStatistic::SetDefaults() {
    ForEachContainer([](auto& container) { container.Reset(); });
    summary_alarm_history_.Set(false);
    Invalidate();
}

bool DbBaseStatistic::IsCopyAtDefaults() const {
    return !IsOwner() && !IsValid() && !GetSummaryAlarmHistory() && MembersAtDefaults();
}

bool DbBaseStatistic::ContainersReset() const {
    for (const auto& [type, alarm] : GetAlarms())
        if (!alarm->GetValue().IsReset()) return false;
    for (const auto& [type, error] : GetErrors())
        if (!error->GetValue().IsReset()) return false;
    return true;
}

void DbBaseStatistic::ResetHistory() {
    ForEachContainer([](auto& container) { container.ResetHistory(); });
    summary_alarm_history_.Set(false);
}

void DbBaseStatistic::ResetToAbsent() {
    ForEachContainer([](auto& container) { container.ResetToAbsent(); });
    summary_alarm_history_.Set(false);
    summary_alarm_.Set(false);
    Invalidate();
}

void DbBaseStatistic::ClearCurrent() {
    ForEachContainer([](auto& container) { container.ClearCurrent(); });
    summary_alarm_history_.Set(false);
}

// The history latches: true followed by false leaves the alarm false and the history true until
// one of the resets clears it.
void DbBaseStatistic::SetSummaryAlarm(bool summary) {
    summary_alarm_.Set(summary);
    if (summary) summary_alarm_history_.Set(true);
}

// With send false the flag changes only locally, and the owner has to call Update for it to go
// out.
void DbBaseStatistic::Validate(bool send) {
    if (!IsOwner()) {
        TraceWarning("DbBaseStatistic: Not allowed to validate statistics object if not owner");
        return;
    }
    validity_flag_.Set(true);
    if (send) Update();
}

void DbBaseStatistic::Invalidate() {
    validity_flag_.Set(false);
    if (IsOwner()) Update();
    else {
        DbKeyWaits kept(DbKeyWaits::Kept);
        Subject::Notify(nullptr, 0x0F);
    }
}
