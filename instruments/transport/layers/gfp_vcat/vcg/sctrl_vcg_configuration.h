#pragma once
// The group configuration's controller, one body for both directions:
// while the record is visible it fills the group type and size from the
// membership (plain sets, not sent; the transmitter's with its automatic
// sending off around them), and LCAS is never offered for editing.
#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/common/layer_rules.h"

class DbVcgAppParam;
class DbVcgConfigurationCoupled;

class SCtrlVcgConfiguration : public LayerInjectionRules<SCtrlAppConfiguration> {
public:
    enum class Sending : bool { Kept, OffWhileFilled };

    SCtrlVcgConfiguration(const LayerControlRows& rows, const LayerContext& layer, DbObject& record, Sending sending);
    ~SCtrlVcgConfiguration() override;

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    DbVcgConfigurationCoupled& configuration_;
    DbVcgAppParam* group_;
    const Sending sending_;
};

class SCtrlVcgConfigurationRx : public SCtrlVcgConfiguration {
public:
    SCtrlVcgConfigurationRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : SCtrlVcgConfiguration(rows, layer, record, Sending::Kept) {}
};

class SCtrlVcgConfigurationTx : public SCtrlVcgConfiguration {
public:
    SCtrlVcgConfigurationTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
        : SCtrlVcgConfiguration(rows, layer, record, Sending::OffWhileFilled) {}
};
