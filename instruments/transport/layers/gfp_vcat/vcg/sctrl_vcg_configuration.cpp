/*
 * Fills a configuration record's group type and size from the membership, then lets the shared
 * rules set the member states. The constructor hands the record its group and the destructor takes
 * it back, so the record keeps no group once its controller is gone. Both overrides do their own
 * work first and merge its change flag into the shared result.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_configuration.h"

#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_designation.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_member_state.h"

SCtrlVcgConfiguration::SCtrlVcgConfiguration(const LayerControlRows& rows, const LayerContext& layer,
                                             DbObject& record, Sending sending)
    : LayerInjectionRules(rows, layer, record),
      configuration_(static_cast<DbVcgConfigurationCoupled&>(record)),
      group_(dynamic_cast<DbVcgAppParam*>(&layer.parameters)),
      sending_(sending) {
    configuration_.SetGroup(group_);
}

SCtrlVcgConfiguration::~SCtrlVcgConfiguration() { configuration_.SetGroup(nullptr); }

bool SCtrlVcgConfiguration::ApplyMemberStates(Subject* subject, Argument* argument) {
    bool changed = false;
    // Null when the layer's parameters are of another type; the group type and size then keep
    // their values.
    if (group_) {
        const bool off = sending_ == Sending::OffWhileFilled;
        if (off) configuration_.SetAutoUpdate(false);
        changed = configuration_.GroupType().SetValue(VcgGroupTypeOf(group_->GetVcgMemberType())).IsValueChanged();
        changed = configuration_.GroupSize().SetValue(static_cast<std::uint32_t>(group_->GetMemberCount()))
                      .IsValueChanged() || changed;
        if (off) configuration_.SetAutoUpdate(true);
    }
    // The shared rules stand left of the ||, since a true change flag before them would skip the
    // call.
    return LayerInjectionRules::ApplyMemberStates(subject, argument) || changed;
}

bool SCtrlVcgConfiguration::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const bool lcas = EvaluateMember(*this, configuration_.LcasStatus(), SCtrlCondition::Unapplicable);
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument) || lcas;
}
