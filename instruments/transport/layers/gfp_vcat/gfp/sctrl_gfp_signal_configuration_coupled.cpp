/*
 * Decides the member states of a channel configuration from two sources: the object's own state
 * and the extension mode of the attached global configuration. Attaching that record triggers an
 * evaluation, which first branches on the object's state and then, where the extra rule applies,
 * sets the channel identifier apart from the two PFI flags. The global record must be attached
 * before the extra rule runs.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_signal_configuration_coupled.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"

namespace {

constexpr std::uint8_t kLinearExtensionHeader = 1;

}  // namespace

SCtrlGfpSignalConfigurationCoupled::SCtrlGfpSignalConfigurationCoupled(DbGfpSignalConfigurationCoupled& configuration,
                                                                       DbAppParamBase& parameters)
    : SCtrlAppConfiguration(configuration, parameters, "BaseConfigurationDbObject"), configuration_(configuration) {}

void SCtrlGfpSignalConfigurationCoupled::AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global) {
    global_.Attach(global);
    Update(nullptr, nullptr);
}

void SCtrlGfpSignalConfigurationCoupled::DetachGlobalConfiguration() { global_.Detach(); }

// The extra rule dereferences the global record without a check of its own, so readiness has to
// depend on it.
bool SCtrlGfpSignalConfigurationCoupled::IsReady() { return global_.Get() && SCtrlAppConfiguration::IsReady(); }

bool SCtrlGfpSignalConfigurationCoupled::ApplyMemberStates(Subject* subject, Argument* argument) {
    const std::uint32_t code = object_.GetState();
    if (code == ObjectStateEditable) return SCtrlAppConfiguration::ApplyMemberStates(subject, argument);
    // A read-only object goes straight to the extra rule, past the base's handling, so that the
    // identifier can stay editable; any state other than these two is simply given to the members.
    if (code == ObjectStateReadOnly) return UpdateExtraMemberStates(subject, argument);
    return ApplyObjectStateToMembers();
}

bool SCtrlGfpSignalConfigurationCoupled::UpdateExtraMemberStates(Subject*, Argument*) {
    const bool linear = ReadMember(*global_.Get(), global_.Get()->ExtensionMode()) == kLinearExtensionHeader;
    // Editable even in a read-only object: the object's state, given to
    // every member as it changed, does not hold the identifier back.
    DbData<std::uint8_t>& cid = configuration_.Get(DbGfpSignalConfigurationCoupled::kCid);
    const std::uint32_t object = configuration_.GetState();
    // Mode 1 makes the identifier editable and mode 0 unapplicable, whatever the object's state
    // is.
    const bool changed = cid.SetState(linear ? ObjectStateEditable : ObjectStateUnapplicable).Any();
    const bool data = configuration_.Get(DbGfpSignalConfigurationCoupled::kDataPfi).SetState(object).Any();
    const bool mgt = configuration_.Get(DbGfpSignalConfigurationCoupled::kMgtPfi).SetState(object).Any();
    // The three sets are done as separate statements so that || cannot skip one of them.
    return changed || data || mgt;
}
