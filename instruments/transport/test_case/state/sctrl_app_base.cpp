/*
 * Drives the states of one object and its members from the condition its family reports.
 * Notifications arrive at Update, which goes no further unless IsReady holds. UpdateReady then has
 * UpdateState store the object's code, lets ApplyMemberStates refine the members, and tells
 * external clients of a change that another subject caused. AttachApplication adds the test's
 * objects to the watched subjects and evaluates at once, and DetachApplication undoes the
 * watching. Rules bound by AddMemberRules stay in rules_ until UpdateMemberStates applies them.
 */
#include "instruments/transport/test_case/state/sctrl_app_base.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/state/sctrl_config.h"
#include "instruments/transport/test_case/state/sctrl_inject.h"
#include "instruments/transport/test_case/state/sctrl_statistic.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// Values of ETestTreeNodeDirection.
constexpr std::uint8_t kDirectionTx = 1;

}  // namespace

template <class Family>
SCtrlAppBase<Family>::SCtrlAppBase(DbObject& object, DbAppParamBase& parameters, std::string name)
    : Family(std::move(name)), object_(object), parameters_(parameters) {
    object_.Register(this, 0x01);
    parameters_.Register(this, 0x02);
}

template <class Family>
SCtrlAppBase<Family>::~SCtrlAppBase() {
    DetachApplication();
    parameters_.Unregister(this);
    object_.Unregister(this);
}

template <class Family>
void SCtrlAppBase<Family>::AttachApplication(TestCaseHandler* test) {
    // Detaching first empties watched_, so attaching again never registers twice with a subject; a
    // null test therefore only detaches.
    DetachApplication();
    test_ = test;
    if (!test_) return;
    if (WatchedTestObjects() == Watch::InjectionAndParameters && test_->GetInjection())
        watched_.push_back(test_->GetInjection());
    if (test_->GetTchAppParam()) watched_.push_back(test_->GetTchAppParam());
    for (Subject* subject : watched_) subject->Register(this, 0x02);
    // The null subject differs from object_, so a change found here is reported to external
    // clients.
    Update(nullptr, nullptr);
}

template <class Family>
void SCtrlAppBase<Family>::DetachApplication() {
    for (Subject* subject : watched_) subject->Unregister(this);
    watched_.clear();
    test_ = nullptr;
}

template <class Family>
bool SCtrlAppBase<Family>::IsReady() {
    return parameters_.IsOwner() && test_ && (!kStatistics || test_->GetInjection());
}

template <class Family>
bool SCtrlAppBase<Family>::IsApplicable() {
    DbTchAppParam* test_parameters = test_ ? test_->GetTchAppParam() : nullptr;
    // This test comes before the reserved flag, so a transmitter in through mode is not applicable
    // even when reserved.
    if (test_parameters && parameters_.GetDirection() == kDirectionTx &&
        test_parameters->GetTestMode() == TestModeThroughMode)
        return false;
    return parameters_.GetReserved();
}

template <class Family>
bool SCtrlAppBase<Family>::IsTestRunning() const {
    DbTestInject* injection = test_ ? test_->GetInjection() : nullptr;
    return injection && injection->GetRunningStatus();
}

template <class Family>
void SCtrlAppBase<Family>::AddMemberRules(std::span<const SCtrlMemberRule> rules) {
    // Rows are appended, so those of an earlier call stay ahead of those of a later one.
    const std::vector<SCtrlBoundRule> bound = BindMemberRules(object_, rules);
    rules_.insert(rules_.end(), bound.begin(), bound.end());
}

template <class Family>
void SCtrlAppBase<Family>::Update(Subject* subject, Argument* argument) {
    if (IsReady()) UpdateReady(subject, argument);
}

template <class Family>
void SCtrlAppBase<Family>::UpdateReady(Subject* subject, Argument* argument) {
    const bool from_outside = subject != &object_;
    // Must run before ApplyMemberStates, whose overrides branch on the code stored here.
    bool changed = UpdateState(subject, argument);
    if (kStatistics || object_.GetVisibility() > 0)
        changed = ApplyMemberStates(subject, argument) || changed;
    // A change that the object itself notified reaches its clients anyway.
    if (changed && from_outside) object_.NotifyExternalClients();
}

template <class Family>
bool SCtrlAppBase<Family>::UpdateState(Subject* subject, Argument* argument) {
    // The hook precedes GetCondition because it may set what the condition depends on, as the
    // statistics controller does with its start event.
    BeforeUpdateState(subject, argument);
    const auto condition = this->GetCondition();
    const std::uint32_t old_code = object_.GetState();
    bool members_changed = false;
    const std::uint32_t code = this->ForceState(old_code, condition, &members_changed);
    object_.SetState(code);
    return code != old_code || members_changed;
}

template <class Family>
bool SCtrlAppBase<Family>::UpdateMemberStates(Subject*, Argument*) {
    return ApplyMemberRules(object_.GetState(), rules_, GetFacts());
}

template <class Family>
bool SCtrlAppBase<Family>::ApplyObjectStateToMembers() {
    return object_.SetMembersState(object_.GetState());
}

// The member templates are defined in this source file, so a further family needs its own
// instantiation here to link.
template class SCtrlAppBase<SCtrlInject>;
template class SCtrlAppBase<SCtrlConfig>;
template class SCtrlAppBase<SCtrlStatistic>;
