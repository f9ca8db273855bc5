#pragma once
// The controller of a configuration object: editable while the test is
// stopped, read-only while it runs.
#include "instruments/transport/test_case/state/sctrl_app_base.h"
#include "instruments/transport/test_case/state/sctrl_config.h"

class SCtrlAppConfiguration : public SCtrlAppBase<SCtrlConfig> {
public:
    using SCtrlAppBase::SCtrlAppBase;

    // SetDefaults, the layer's extra objects, then sent.
    virtual void ResetAndUpdate();
    void ResetObjects() override { ResetAndUpdate(); }

    bool IsReadOnly() override { return IsTestRunning(); }
    bool IsEditable() override { return !IsTestRunning(); }

protected:
    Watch WatchedTestObjects() const override { return Watch::InjectionAndParameters; }
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    virtual void ResetExtraObjects() {}
};
