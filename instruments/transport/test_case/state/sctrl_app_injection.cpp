/*
 * Decides which members of an injection object can be edited, from its generation settings and
 * from whether a manual error is still pending. Each update that finds the object editable tracks
 * the manual-error events, then turns the current values into fact bits that the rule tables are
 * tested against. An attached source ends the pending phase with its event. ResetAndUpdate
 * restores the defaults and leaves this controller out of the notification when evaluated_ and the
 * record show that its states already stand.
 */
#include "instruments/transport/test_case/state/sctrl_app_injection.h"

#include <utility>

#include "instruments/transport/database/db_base_injection.h"

namespace {

using C = SCtrlCondition;
using F = SCtrlAppInjection;

// A member that no row applies to stays EDITABLE; an unapplicable member
// stays so under a later read-only row. One table for each member group of
// an injection object, bound when the object maps that group.
constexpr SCtrlMemberRule kAlarmRules[] = {
    {"AlarmGenerationStatus", C::Unapplicable, F::NoAlarmTypes},
    {"AlarmType", C::Unapplicable, F::NoAlarmTypes},
    {"AlarmType", C::ReadOnly, F::AlarmGeneration},
};
// For each member the unapplicable row comes before the read-only row, an order to keep when
// adding rows. Combined conditions such as SameTypeAndPending are facts of their own, computed in
// GetFacts.
constexpr SCtrlMemberRule kErrorRules[] = {
    {"AmountOfManualErrors", C::Unapplicable, F::NoManualTypes},
    {"AmountOfManualErrors", C::ReadOnly, F::ManualErrorPending | F::SingleAmount},
    {"SendManualError", C::Unapplicable, F::NoManualTypes},
    {"SendManualError", C::ReadOnly, F::ManualErrorPending | F::SameTypeAndAutomatedGeneration},
    {"AutomatedErrorRate", C::Unapplicable, F::NoAutomatedTypes | F::ContinuousMode},
    {"AutomatedErrorRate", C::ReadOnly, F::AutomatedGeneration},
    {"AutomatedErrorGenerationStatus", C::Unapplicable, F::NoAutomatedTypes},
    {"AutomatedErrorGenerationStatus", C::ReadOnly, F::SameTypeAndPending},
    {"AutomatedErrorContinuousModeStatus", C::Unapplicable, F::NoAutomatedTypes},
    {"AutomatedErrorContinuousModeStatus", C::ReadOnly, F::AutomatedGeneration},
    {"ManualErrorType", C::Unapplicable, F::NoManualTypes},
    {"ManualErrorType", C::ReadOnly, F::ManualErrorPending},
    {"AutomatedErrorType", C::Unapplicable, F::NoAutomatedTypes},
    {"AutomatedErrorType", C::ReadOnly, F::AutomatedGeneration},
};

// The code of the manual-error event of an injection object.
constexpr std::uint8_t kManualErrorEvent = 0;

}  // namespace

SCtrlAppInjection::SCtrlAppInjection(DbObject& injection, DbAppParamBase& parameters, std::string name)
    : SCtrlAppBase(injection, parameters, std::move(name)) {
    // An object that is not a DbBaseInjection gets no rows from here, and GetFacts returns 0 for
    // it.
    const auto* groups = dynamic_cast<const DbBaseInjection*>(&injection);
    if (groups && groups->HasAlarmGroup()) AddMemberRules(kAlarmRules);
    if (groups && groups->HasErrorGroup()) AddMemberRules(kErrorRules);
}

SCtrlAppInjection::~SCtrlAppInjection() { DetachSource(); }

void SCtrlAppInjection::ResetAndUpdate() {
    constexpr BYTE kAllButOwnController = 0xFE;
    // Asked before SetDefaults, since afterwards the record would no longer show whether the reset
    // changed it.
    const bool unchanged = ResetChangesNothing();
    object_.SetDefaults();
    ResetExtraObjects();
    // 0xFE clears only bit 0x01, the type under which this controller registered with its object;
    // 0xFF leaves every type in.
    object_.UpdateTelling(unchanged ? kAllButOwnController : 0xFF);
}

// This controller alone watches the record's own notifications (type 1):
// leaving them out keeps from no one else what they are told.
bool SCtrlAppInjection::ResetChangesNothing() {
    // The exchange empties the noted changes even when the function returns false, so they count
    // for one reset only.
    const bool changed = std::exchange(reset_changes_, {}).Any();
    if (changed || !WatchesEveryInput() || !evaluated_ || !IsReady()) return false;
    if (object_.GetObserverCount(0) != 1) return false;
    DbBaseInjection* injection = AsInjection();
    return injection && injection->AtDefaults();
}

// The members take states only while the record is watched; a record that
// becomes watched is updated, which evaluates them.
void SCtrlAppInjection::Update(Subject* subject, Argument* argument) {
    const bool ready = IsReady();
    const bool evaluates = ready && object_.GetVisibility() > 0;
    // Stays false while the update runs, so a reset made from within it cannot rely on
    // half-computed states.
    evaluated_ = false;
    if (ready) UpdateReady(subject, argument);
    evaluated_ = evaluates;
}

void SCtrlAppInjection::AttachSource(DbObject* source, std::uint8_t code) {
    DetachSource();
    if (!source) return;
    source_ = source;
    // Source and code are stored before registering, so an update set off by the next two calls
    // already sees them.
    source_code_ = code;
    source_->Register(this, 0x02);
    source_->SetVisibility(true);
}

void SCtrlAppInjection::DetachSource() {
    if (!source_) return;
    // Without a source the next tracked update clears the pending flag, so the member states may
    // no longer fit.
    Unsettle();
    source_->Unregister(this);
    source_->SetVisibility(false);
    source_ = nullptr;
    source_code_ = 0;
}

bool SCtrlAppInjection::ApplyMemberStates(Subject* subject, Argument* argument) {
    // Outside the editable state the events are not tracked either, and manual_error_pending_
    // keeps its value.
    if (object_.GetState() != ObjectStateEditable) return ApplyObjectStateToMembers();
    TrackInjectionEvents(subject, argument);
    const bool extra = UpdateExtraMemberStates(subject, argument);
    return UpdateMemberStates(subject, argument) || extra;
}

void SCtrlAppInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    const bool sent = object_.IsEventNotification(kManualErrorEvent, subject, argument);
    const bool done = !source_ || source_->IsEventNotification(source_code_, subject, argument);
    if (sent) manual_error_pending_ = true;
    // Done is applied last and wins over sent. With no source done is always true, so a manual
    // error never stays pending.
    if (done) manual_error_pending_ = false;
}

DbBaseInjection* SCtrlAppInjection::AsInjection() {
    // A separate flag marks the lookup as made, so a failed cast, which leaves null, is not
    // repeated.
    if (!injection_known_) {
        injection_ = dynamic_cast<DbBaseInjection*>(&object_);
        injection_known_ = true;
    }
    return injection_;
}

std::uint32_t SCtrlAppInjection::GetFacts() {
    DbBaseInjection* injection = AsInjection();
    if (!injection) return 0;
    const bool same_type = injection->IsSameErrorType();
    const bool automated = injection->AutomatedErrorGenerationStatus().GetValue();
    const auto& amount = injection->AmountOfManualErrors();
    std::uint32_t facts = 0;
    const auto fact = [&facts](Fact f, bool holds) {
        if (holds) facts |= f;
    };
    fact(NoAlarmTypes, injection->AlarmType().GetValidValues().empty());
    fact(NoManualTypes, injection->ManualErrorType().GetValidValues().empty());
    fact(NoAutomatedTypes, injection->AutomatedErrorType().GetValidValues().empty());
    fact(ManualErrorPending, manual_error_pending_);
    // Equal limits leave only one possible amount, so there is nothing to edit.
    fact(SingleAmount, amount.GetMinimum() == amount.GetMaximum());
    fact(SameTypeAndAutomatedGeneration, same_type && automated);
    fact(ContinuousMode, injection->AutomatedErrorContinuousModeStatus().GetValue());
    fact(AutomatedGeneration, automated);
    fact(SameTypeAndPending, same_type && manual_error_pending_);
    fact(AlarmGeneration, injection->AlarmGenerationStatus().GetValue());
    // For example, automated generation of the same error type, with no other fact holding, gives
    // 32 + 128 = 160.
    return facts;
}
