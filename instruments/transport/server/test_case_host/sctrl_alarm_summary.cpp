/*
 * Sets the member states of the alarm summary from two facts: whether a statistics reset has been
 * seen, and which layers are in use. Each evaluation takes one of two paths, ApplyNotReset or
 * ApplyLive, and hands back the change flags from which the result is made. The flag reset_seen_
 * links one evaluation to the next, and the live path also merges in the logger's log-full alarm.
 */
#include "instruments/transport/server/test_case_host/sctrl_alarm_summary.h"

#include "instruments/transport/test_case/db_alarm_summary_statistic.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {
constexpr std::int32_t kVcat = 10;
constexpr std::int32_t kGfp = 11;
}  // namespace

SCtrlAlarmSummary::SCtrlAlarmSummary(DbAlarmSummaryStatistic& summary, DbAppParamBase& parameters,
                                     DbTestState& state, DbTestLogger& logger)
    : SCtrlAppStatistic(summary, parameters, "AlarmSummary"), summary_(summary), state_(state), logger_(logger) {
    state_.Register(this, 4);
    logger_.Register(this, 4);
}

SCtrlAlarmSummary::~SCtrlAlarmSummary() {
    state_.Unregister(this);
    logger_.Unregister(this);
}

bool SCtrlAlarmSummary::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    // A reset can arrive while the record as a whole is still pending. It is only noted here, so
    // that the next evaluation that gets past this point takes the live path; no member is touched
    // and no change is reported.
    if (summary_.GetState() == ObjectStatePending) {
        DbTestInject* injection = test_ ? test_->GetInjection() : nullptr;
        if (injection && injection->IsEventNotification(DbTestInject::kResetStatsEvent, subject, argument))
            reset_seen_ = true;
        return false;
    }
    const DbChangeFlags changed = reset_seen_ ? ApplyLive() : ApplyNotReset();
    return changed.Any();
}

DbChangeFlags SCtrlAlarmSummary::ApplyNotReset() {
    DbChangeFlags changed;
    for (auto member : {&DbAlarmSummaryStatistic::GlobalAlarm, &DbAlarmSummaryStatistic::SdtAlarm,
                        &DbAlarmSummaryStatistic::LogFullAlarm, &DbAlarmSummaryStatistic::LocAlarm})
        changed |= (summary_.*member)().SetState(ObjectStatePending);
    for (DbAlarmSummaryStatistic::Layer* layer : summary_.GetLayerList()) {
        const bool used = layer->GetValue().IsUsed();
        changed |= layer->SetState(used ? ObjectStateReadOnly : ObjectStateUnapplicable);
        // An unused layer gets its state only; its value stays as it was.
        if (!used) continue;
        // Changed on a copy and written back through SetValue, so that the flags tell whether
        // anything differed.
        AlarmSummaryLayer inactive = layer->GetValue();
        inactive.SetInactive();
        changed |= layer->SetValue(inactive);
    }
    return changed;
}

DbChangeFlags SCtrlAlarmSummary::ApplyLive() {
    // The reset is forgotten when the test goes back to its tree, after
    // this evaluation.
    if (state_.GetTestState() == 1) reset_seen_ = false;
    DbChangeFlags changed;
    bool concatenated = false;
    for (DbAlarmSummaryStatistic::Layer* layer : summary_.GetLayerList()) {
        const AlarmSummaryLayer& record = layer->GetValue();
        changed |= layer->SetState(record.IsUsed() ? ObjectStateReadOnly : ObjectStateUnapplicable);
        // One used layer of either kind is enough: a used layer with id 11 makes the SDT alarm
        // Unapplicable, while an unused one with id 11 leaves it ReadOnly.
        concatenated |= record.IsUsed() && (record.GetLayerId() == kVcat || record.GetLayerId() == kGfp);
    }
    changed |= summary_.SdtAlarm().SetState(concatenated ? ObjectStateUnapplicable : ObjectStateReadOnly);
    return changed | MergeLogFull();
}

// One step a second in the module's sense, one per evaluation here. The
// members are read as they stand: asking the module from inside one of its
// updates would evaluate again without end.
DbChangeFlags SCtrlAlarmSummary::MergeLogFull() {
    DbData<AlarmContainer>& member = summary_.LogFullAlarm();
    AlarmContainer work = member.GetValue();
    // An Inactive member stays as it is and reports no change, whatever the logger's alarm says.
    if (work.GetCurrentState() == AlarmStateInactive) return {};
    work.UpdateSecond(logger_.GetLogFullAlarm().GetCurrentState(), false);
    return member.SetValue(work);
}
