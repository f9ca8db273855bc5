/*
 * Adds to the shared group controller the synchronize event and the handling of the manual
 * reference. An update that finds automatic selection arms a flag, and the next one that finds
 * manual selection spends it on a single try at seeding; a reset disarms it.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_injection_rx.h"

#include "instruments/transport/database/string_container.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_injection_rx.h"

SCtrlVcgInjectionRx::SCtrlVcgInjectionRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : SCtrlVcgGroupInjection(rows, layer, record, Membership::WhileEditable),
      injection_(static_cast<DbVcgInjectionRx&>(record)),
      statistic_(layer.records.Find("Statistic")) {}

void SCtrlVcgInjectionRx::ResetAndUpdate() {
    // Cleared first, so that manual selection found after a reset is not taken for a change from
    // automatic.
    automatic_mode_seen_ = false;
    SCtrlVcgGroupInjection::ResetAndUpdate();
}

void SCtrlVcgInjectionRx::TrackOwnEvents(Subject* subject, Argument* argument) {
    if (injection_.IsEventNotification(DbVcgInjectionRx::kSynchronizeEvent, subject, argument))
        injection_.HandleSynchronize();
}

// Compares application identifiers, not names, and returns false without sending when the
// reference already matches. Identifier and name are set together before the one Update, so they
// go out as a pair.
bool SCtrlVcgInjectionRx::SeedReference() {
    if (!statistic_ || statistic_->GetState() != ObjectStateReadOnly) return false;
    const auto* reference =
        dynamic_cast<const DbData<StringContainer>*>(statistic_->FindMember(DbDataIdentifier("DiffDelayReferenceMember")));
    if (!reference) return false;
    const std::string name = reference->GetValue().GetText();
    const std::string identifier = injection_.TestAppIdOf(name);
    if (identifier == injection_.ManualReferenceTestAppId().GetValue().GetText()) return false;
    injection_.ManualReferenceTestAppId().SetValue(StringContainer(identifier));
    injection_.ManualReference().SetValue(StringContainer(name));
    injection_.Update();
    return true;
}

bool SCtrlVcgInjectionRx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    bool changed = false;
    if (injection_.AutomaticReference().GetValue()) {
        changed = Evaluate(injection_.ManualReference(), SCtrlCondition::Unapplicable);
        automatic_mode_seen_ = true;
    } else {
        changed = Evaluate(injection_.ManualReference(), SCtrlCondition::ApplicableEditable);
        // The flag is spent even when seeding returns false: automatic, manual, manual tries on
        // the second update and not on the third.
        if (automatic_mode_seen_) changed |= SeedReference();
        automatic_mode_seen_ = false;
    }
    return SCtrlVcgGroupInjection::UpdateExtraMemberStates(subject, argument) || changed;
}
