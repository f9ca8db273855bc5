#pragma once
// The controller of a GFP channel's injection. Rows: the valid sets at
// reset, and the client management frame's members read-only while frames
// are inserted, its user UPI unapplicable unless chosen, the manual status
// read-only when it would conflict. Its own rules: the limits at reset, the
// error types the frames can carry (FCS while the PFI of the frames that
// carry the errors is generated, read from the channel configuration;
// eHEC with the parent's linear extension header), and the module's done
// event ending a manual injection. Ready only with the parent's GFP global
// configuration bound.
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_related_record.h"

class DbGfpGlobalConfigurationCoupled;
class DbGfpSignalConfigurationCoupled;
class DbGfpSignalInjection;

class SCtrlGfpSignalInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    static constexpr SCtrlFacts kFactBits = SCtrlAppInjection::kFacts.Declare(2);

    SCtrlGfpSignalInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record,
                            DbGfpSignalConfigurationCoupled& configuration);

    void AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global);
    void DetachGlobalConfiguration() { global_.Detach(); }
    bool IsReady() override;
    // The types and limits, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbGfpSignalInjection& injection_;
    GfpRelatedRecord<DbGfpSignalConfigurationCoupled> configuration_{*this};
    GfpRelatedRecord<DbGfpGlobalConfigurationCoupled> global_{*this};
};
