/*
 * Keeps the error types on offer in line with what the channel's frames can carry, and ends a
 * manual injection when the module reports it done. The channel configuration is attached at
 * construction and the global configuration later, which is why readiness tests only the latter.
 * Each evaluation reads the PFI flags from the first and the extension mode from the second, edits
 * both valid lists, and then settles a selection that the edit has moved.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_injection.h"

#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection_feedback.h"

namespace {

constexpr std::uint8_t kFcsType = 4;
constexpr std::uint8_t kEHecTypes[] = {2, 3};

// Listed or not in both types' valid sets; what that changed.
DbChangeFlags OfferType(DbDataValidList<unsigned char>& types, std::uint8_t type, bool offered) {
    // The returned flags tell a changed list from a changed selection, and the caller treats the
    // two differently.
    return offered ? types.AddValidValue(type) : types.RemoveValidValue(type);
}

}  // namespace

SCtrlGfpSignalInjection::SCtrlGfpSignalInjection(const LayerControlRows& rows, const LayerContext& layer,
                                                 DbObject& record, DbGfpSignalConfigurationCoupled& configuration)
    : LayerInjectionRules(rows, layer, record), injection_(static_cast<DbGfpSignalInjection&>(record)) {
    configuration_.Attach(&configuration);
}

void SCtrlGfpSignalInjection::AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global) {
    global_.Attach(global);
    Update(nullptr, nullptr);
}

bool SCtrlGfpSignalInjection::IsReady() { return global_.Get() && LayerInjectionRules::IsReady(); }

void SCtrlGfpSignalInjection::ResetAndUpdate() {
    // The limits go in before the base's reset, so that they are in place when the defaults are
    // applied and sent.
    injection_.AmountOfManualErrors().SetMinimum(DbBaseInjection::kMinimumManualErrors);
    injection_.AmountOfManualErrors().SetMaximum(DbBaseInjection::kMaximumManualErrors);
    injection_.AutomatedErrorRate().SetMinimum(9.9e-6);
    injection_.AutomatedErrorRate().SetMaximum(0.1);
    LayerInjectionRules::ResetAndUpdate();
}

void SCtrlGfpSignalInjection::TrackInjectionEvents(Subject* subject, Argument* argument) {
    const auto* feedback = dynamic_cast<const DbGfpSignalInjectionFeedback*>(subject);
    // The status is sent only if it was still on, so a repeated done event sends nothing; the base
    // sees the event in either case.
    if (feedback && feedback->IsEventNotification(DbGfpSignalInjectionFeedback::kDoneEvent, subject, argument) &&
        injection_.Get(DbGfpSignalInjection::kManualStatus).Set(false).Any())
        injection_.AutoUpdate();
    LayerInjectionRules::TrackInjectionEvents(subject, argument);
}

bool SCtrlGfpSignalInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const bool base = LayerInjectionRules::UpdateExtraMemberStates(subject, argument);
    const DbGfpSignalConfigurationCoupled& configuration = *configuration_.Get();
    // With management frame insertion on, the management PFI decides; otherwise the data PFI does.
    // For example, insertion on with the management PFI off removes type 4 from both lists, even
    // if the data PFI is on.
    const bool management = injection_.Get(DbGfpSignalInjection::kCmfStatus).GetValue();
    const bool fcs = configuration
                         .Get(management ? DbGfpSignalConfigurationCoupled::kMgtPfi
                                         : DbGfpSignalConfigurationCoupled::kDataPfi)
                         .GetValue();
    const bool extension = global_.Get()->ExtensionMode().GetValue() != 0;
    // Kept apart per list, because a moved manual selection stops the manual injection while a
    // moved automated one switches the automated generation off.
    DbChangeFlags manual, automated;
    for (auto* types : {&injection_.ManualErrorType(), &injection_.AutomatedErrorType()}) {
        DbChangeFlags& changed = types == &injection_.ManualErrorType() ? manual : automated;
        changed |= OfferType(*types, kFcsType, fcs);
        for (std::uint8_t type : kEHecTypes) changed |= OfferType(*types, type, extension);
    }
    // Plain sets and one send: the generation status may not be editable now.
    if (automated.IsValueChanged()) injection_.AutomatedErrorGenerationStatus().Set(false);
    // One send carries the new selections together with the generation status cleared above, so
    // the status must be cleared first.
    if (manual.IsValueChanged() || automated.IsValueChanged()) injection_.Update();
    if (manual.IsValueChanged()) injection_.StopManualInjection();
    // Reports changes to the valid lists; changed selections have already been sent.
    return base || manual.IsPropertyChanged() || automated.IsPropertyChanged();
}
