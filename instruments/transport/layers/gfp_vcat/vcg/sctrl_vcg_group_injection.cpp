/*
 * Keeps a table of member records in step with the group and carries sequence values between the
 * members and the table. Notifications from the group, the record and the watched member
 * injections arrive through the update hooks, and the membership mode decides which hook runs
 * FollowMembers. UpdateExtraMemberStates then copies the applied values and derives from the table
 * whether the apply and its result are applicable. A watch must be withdrawn while its table entry
 * still exists, because the injection's pointer is found there.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_group_injection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"

namespace {

// Members' records tell the group synchronously, after their own controller.
constexpr unsigned char kMemberObserverType = 0x02;

}  // namespace

// The record names its own apply event, so one body serves both directions; a member of that name
// must exist, since the lookup is dereferenced here.
SCtrlVcgGroupInjection::SCtrlVcgGroupInjection(const LayerControlRows& rows, const LayerContext& layer,
                                               DbObject& record, Membership membership)
    : LayerInjectionRules(rows, layer, record),
      record_(static_cast<DbVcgGroupInjection&>(record)),
      group_(dynamic_cast<DbVcgAppParam*>(&layer.parameters)),
      apply_(*record_.FindMember(DbDataIdentifier(record_.Names().apply_event))),
      invalid_(record_.InvalidSqStatus()),
      membership_(membership) {
    record_.SetGroup(group_);
}

SCtrlVcgGroupInjection::~SCtrlVcgGroupInjection() {
    // Without this the members' injections would go on notifying a destroyed controller.
    for (const auto& [name, entry] : record_.Table().Records()) Watch(name, false);
    record_.SetGroup(nullptr);
}

// Does nothing for a name outside the table or an entry with no injection, so a member is added
// before it is watched.
void SCtrlVcgGroupInjection::Watch(const std::string& name, bool on) {
    const auto& records = record_.Table().Records();
    const auto found = records.find(name);
    if (found == records.end()) return;
    DbObject* injection = found->second.Injection;
    if (!injection) return;
    if (on) injection->Register(this, kMemberObserverType);
    else injection->Unregister(this);
}

void SCtrlVcgGroupInjection::FollowMembers(Subject* subject, Argument* argument) {
    if (!group_) return;
    if (group_->IsEventNotification(DbVcgAppParam::kAddMemberEvent, subject, argument)) {
        // All keys are compared with the table, so additions missed earlier are caught up here,
        // and a member already present is not registered twice.
        for (const std::string& name : group_->GetMemberKeys()) {
            if (record_.Table().Has(name)) continue;
            if (ApfTestApplication* member = group_->GetMemberApplication(name)) {
                record_.AddMember(name, *member);
                Watch(name, true);
            }
        }
    }
    if (group_->IsEventNotification(DbVcgAppParam::kRemoveMemberEvent, subject, argument)) {
        const std::vector<std::string> names = group_->GetMemberKeys();
        for (const auto& [name, entry] : record_.Table().Records()) {
            // The binary search relies on GetMemberKeys being in ascending order.
            if (std::binary_search(names.begin(), names.end(), name)) continue;
            Watch(name, false);
            // The name is copied because the loop's reference points into the entry being dropped;
            // the break follows because the iteration cannot go on from there. With a, b, c in the
            // table and a, c in the group, b goes and the loop ends.
            record_.RemoveMember(std::string(name));
            break;
        }
    }
    if (group_->IsEventNotification(DbVcgAppParam::kClearMembersList, subject, argument)) {
        for (const auto& [name, entry] : record_.Table().Records()) Watch(name, false);
        record_.ClearMembers();
    }
}

void SCtrlVcgGroupInjection::BeforeUpdateState(Subject* subject, Argument* argument) {
    if (membership_ == Membership::InAnyState) FollowMembers(subject, argument);
    LayerInjectionRules::BeforeUpdateState(subject, argument);
}

void SCtrlVcgGroupInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    if (membership_ == Membership::WhileEditable) FollowMembers(subject, argument);
    if (record_.IsEventNotification(DbVcgGroupInjection::kApplyEvent, subject, argument)) record_.HandleApply();
    TrackOwnEvents(subject, argument);
}

bool SCtrlVcgGroupInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    bool changed = false;
    // While the record is sending, CopyApplied is not even called, so the copying is left to a
    // later update.
    if (!record_.IsSending() && record_.Table().CopyApplied()) {
        record_.Update();
        changed = true;
    }
    // Every update gives the members the record's state first: the apply's
    // result applies while there are members, whenever they came.
    changed |= Evaluate(invalid_, record_.Table().Empty() ? SCtrlCondition::Unapplicable
                                                          : SCtrlCondition::ApplicableEditable);
    // Judged after the copy above, so values just taken over count as they now stand.
    changed |= Evaluate(apply_, record_.Table().AnyUnapplied() ? SCtrlCondition::ApplicableEditable
                                                               : SCtrlCondition::Unapplicable);
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument) || changed;
}
