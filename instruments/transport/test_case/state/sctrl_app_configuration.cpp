/*
 * Resets a configuration object before sending it, and refines its members by rules only while it
 * is editable.
 */
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"

#include "instruments/transport/database/db_object.h"

void SCtrlAppConfiguration::ResetAndUpdate() {
    object_.SetDefaults();
    ResetExtraObjects();
    object_.Update();
}

bool SCtrlAppConfiguration::ApplyMemberStates(Subject* subject, Argument* argument) {
    if (object_.GetState() != ObjectStateEditable) return ApplyObjectStateToMembers();
    TrackEvents(subject, argument);
    const bool extra = UpdateExtraMemberStates(subject, argument);
    // The rules are called first, so they run whatever extra holds.
    return UpdateMemberStates(subject, argument) || extra;
}
