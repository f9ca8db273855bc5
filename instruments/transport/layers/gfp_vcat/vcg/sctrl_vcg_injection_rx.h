#pragma once
// The receive group's injection controller: besides the shared rules, it
// takes the members' accepted values on the synchronize event, and it
// offers the manual reference only while the selection is manual; when the
// selection turns manual it seeds the reference once from the statistics'
// reference member, while those are read-only.
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_group_injection.h"

class DbVcgInjectionRx;

class SCtrlVcgInjectionRx : public SCtrlVcgGroupInjection {
public:
    SCtrlVcgInjectionRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

    void ResetAndUpdate() override;

protected:
    void TrackOwnEvents(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    // Sent when it seeded the reference.
    bool SeedReference();

    DbVcgInjectionRx& injection_;
    DbObject* statistic_;
    bool automatic_mode_seen_ = false;
};
