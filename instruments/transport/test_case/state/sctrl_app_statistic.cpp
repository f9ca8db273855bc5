#include "instruments/transport/test_case/state/sctrl_app_statistic.h"

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

SCtrlAppStatistic::SCtrlAppStatistic(DbBaseStatistic& statistic, DbAppParamBase& parameters, std::string name)
    : SCtrlAppBase(statistic, parameters, std::move(name)), statistic_(statistic) {}

// Every statistics object's SetDefaults ends by telling its observers, this
// controller among them, with the object as subject: the states are then
// computed once, and here only when that was not told.
void SCtrlAppStatistic::ResetDbObjects() {
    if (StatesStandAtDefaults()) return;
    resetting_ = true;
    told_by_reset_ = false;
    statistic_.SetDefaults();
    resetting_ = false;
    if (!told_by_reset_) Update(&statistic_, nullptr);
}

// Only this controller watches the object's own notifications (type 1),
// and no one the others a reset sends, so skipping it keeps from no one
// what they would be told.
bool SCtrlAppStatistic::StatesStandAtDefaults() {
    constexpr BYTE kResetTells = 0x0F;
    if (!WatchesEveryInput() || !evaluated_ || !IsReady()) return false;
    if ((statistic_.GetObserverMask() & kResetTells) != 0x01 || statistic_.GetObserverCount(0) != 1) return false;
    return statistic_.IsCopyAtDefaults();
}

void SCtrlAppStatistic::Update(Subject* subject, Argument* argument) {
    if (resetting_ && subject == &statistic_ && !argument) told_by_reset_ = true;
    evaluated_ = IsReady();
    if (evaluated_) UpdateReady(subject, argument);
}

bool SCtrlAppStatistic::IsPending() { return !statistic_.IsValid() || start_event_; }

bool SCtrlAppStatistic::IsPendingDone() { return statistic_.IsValid(); }

void SCtrlAppStatistic::BeforeUpdateState(Subject* subject, Argument* argument) {
    DbTestInject* injection = test_ ? test_->GetInjection() : nullptr;
    start_event_ = injection && injection->IsEventNotification(DbTestInject::kStartEvent, subject, argument);
    if (start_event_) statistic_.Invalidate();
}

// UpdateState has just given every member the object's code, and nothing
// runs in between, so the members are not written again here.
bool SCtrlAppStatistic::ApplyMemberStates(Subject* subject, Argument* argument) {
    const std::uint32_t code = object_.GetState();
    if (code != ObjectStateReadOnly && code != ObjectStatePending) return false;
    TrackEvents(subject, argument);
    const bool extra = UpdateExtraMemberStates(subject, argument);
    return UpdateMemberStates(subject, argument) || extra;
}
