/*
 * Keeps a member's injection record in step with its group's record. Updates of the member and
 * events of the group both lead to TakeGroupValue, which looks the member up by its data path and
 * copies the group's value into it. The watched test state decides whether an ordinary update may
 * do so, while group events work in any state.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/sctrl_vcg_member_injection.h"

#include <algorithm>

#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_sequence.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// After the group's own controller, which watches its record as type 1.
constexpr unsigned char kGroupObserverType = 0x02;

}  // namespace

SCtrlVcgMemberSequence::SCtrlVcgMemberSequence(const LayerControlRows& rows, const LayerContext& layer,
                                               DbObject& record, std::initializer_list<std::uint8_t> taking_events)
    : LayerInjectionRules(rows, layer, record),
      member_(static_cast<DbVcgMemberSequence&>(record)),
      group_(member_.GetGroup()),
      taking_events_(taking_events) {
    // The group is read from the record once, at construction, so SetGroup must have run before.
    // With a null group the controller runs without group events.
    if (group_) group_->Register(this, kGroupObserverType);
}

SCtrlVcgMemberSequence::~SCtrlVcgMemberSequence() {
    // Both subjects hold a pointer to this controller, so each registration must end before it is
    // destroyed.
    WatchState(nullptr);
    if (group_) group_->Unregister(this);
}

void SCtrlVcgMemberSequence::WatchState(DbTestState* state) {
    if (state == watched_state_) return;
    if (watched_state_) watched_state_->Unregister(this);
    watched_state_ = state;
    if (watched_state_) watched_state_->Register(this, 0x02);
}

void SCtrlVcgMemberSequence::BeforeUpdateState(Subject* subject, Argument* argument) {
    // Done before the member states are applied, because ApplyMemberStates reads the watched state
    // in the same update.
    WatchState(test_ ? test_->GetTestState() : nullptr);
    LayerInjectionRules::BeforeUpdateState(subject, argument);
}

bool SCtrlVcgMemberSequence::TakeGroupValue(bool always) {
    if (!group_) return false;
    const std::uint32_t value = group_->GetMemberSequenceIndicator(parameters_.GetDataPath());
    if (value == VcgSequenceTable::kNoSequenceIndicator) return false;
    // The comparison is with the applied SQ, not the own one: with 0 applied, 63 as own and 0 from
    // the group, an ordinary take leaves 63 and sends nothing.
    const bool changed = member_.Applied().SetValue(value).IsValueChanged();
    member_.Valid().SetValue(true);
    if (!changed && !always) return false;
    member_.Sequence().Set(value);
    member_.Update();
    return true;
}

bool SCtrlVcgMemberSequence::ApplyMemberStates(Subject* subject, Argument* argument) {
    bool sent = false;
    if (!watched_state_ || watched_state_->GetTestState() == TestStateTestTree) sent = TakeGroupValue(false);
    // The base call stands first, so it runs even when the group's value was already sent.
    return LayerInjectionRules::ApplyMemberStates(subject, argument) || sent;
}

void SCtrlVcgMemberSequence::TrackInjectionEvents(Subject* subject, Argument* argument) {
    if (!group_) return;
    if (group_->IsEventNotification(DbVcgGroupInjection::kApplyEvent, subject, argument)) {
        if (group_->GetInvalidSqStatus()) {
            TakeGroupValue(false);
        } else {
            const bool valid = group_->IsMemberSequenceIndicatorValid(parameters_.GetDataPath());
            if (member_.Valid().SetValue(valid).IsValueChanged()) member_.Update();
        }
    }
    const bool taking = std::any_of(taking_events_.begin(), taking_events_.end(), [&](std::uint8_t code) {
        return group_->IsEventNotification(code, subject, argument);
    });
    // Even here a member without a group value is not sent.
    if (taking) TakeGroupValue(true);
}
