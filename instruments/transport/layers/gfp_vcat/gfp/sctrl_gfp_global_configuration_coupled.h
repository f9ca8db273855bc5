#pragma once
// The controller of the GFP global configuration of either direction. Its
// own rules: the user payload identifiers offered (all eleven in a through
// mode test while no client layer is attached below the GFP-F adapter,
// else frame-mapped Ethernet alone), and the identifier editable only
// while the test state is the test tree. Ready only with the test's state
// attached.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_related_record.h"

class DbGfpGlobalConfigurationCoupled;
class DbTestState;

class SCtrlGfpGlobalConfigurationCoupled : public SCtrlAppConfiguration {
public:
    SCtrlGfpGlobalConfigurationCoupled(DbGfpGlobalConfigurationCoupled& configuration, DbAppParamBase& parameters);

    // Watched (type 2); evaluated at once.
    void AttachTestState(DbTestState* state);
    void DetachTestState();
    // Stored and marked set; evaluated at once.
    void SetClientAttached(bool attached);
    // Both cleared, nothing evaluated.
    void ResetClientAttached();
    bool IsClientAttached() const { return client_set_ && client_attached_; }

    bool IsReady() override;
    // Identifier {0} and modes {0, 1}, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    // The identifiers offered now; true when the set changed.
    bool UpdateValidValues();

    DbGfpGlobalConfigurationCoupled& configuration_;
    GfpRelatedRecord<DbTestState> state_{*this};
    bool client_attached_ = false;
    bool client_set_ = false;
};

using SCtrlGfpGlobalConfigurationRx = SCtrlGfpGlobalConfigurationCoupled;
using SCtrlGfpGlobalConfigurationTx = SCtrlGfpGlobalConfigurationCoupled;
