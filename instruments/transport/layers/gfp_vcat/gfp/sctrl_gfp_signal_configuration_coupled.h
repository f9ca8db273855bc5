#pragma once
// The controller of a GFP channel configuration of either direction. Its
// own rule is over a related record, the GFP global configuration of the
// same direction (the parent's), bound at join: the channel identifier
// applies, and is editable, only with the linear extension header
// (ExtensionMode 1), in the editable and the read-only object alike; the
// FCS flags follow the object. Ready only with that record bound.
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_related_record.h"

class DbGfpGlobalConfigurationCoupled;
class DbGfpSignalConfigurationCoupled;

class SCtrlGfpSignalConfigurationCoupled : public SCtrlAppConfiguration {
public:
    SCtrlGfpSignalConfigurationCoupled(DbGfpSignalConfigurationCoupled& configuration, DbAppParamBase& parameters);

    // Watched (type 2); evaluated at once.
    void AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global);
    void DetachGlobalConfiguration();

    bool IsReady() override;

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbGfpSignalConfigurationCoupled& configuration_;
    GfpRelatedRecord<DbGfpGlobalConfigurationCoupled> global_{*this};
};

using SCtrlGfpSignalConfigurationRx = SCtrlGfpSignalConfigurationCoupled;
using SCtrlGfpSignalConfigurationTx = SCtrlGfpSignalConfigurationCoupled;
