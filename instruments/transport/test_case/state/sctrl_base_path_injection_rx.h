#pragma once
// The controller of a path receiver's settings: the expected traces follow
// trace monitoring, and a virtual-concatenation member expects its trace.
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_path_sources.h"

class DbBasePathInjectionRx;

class SCtrlBasePathInjectionRx : public SCtrlAppInjection {
public:
    SCtrlBasePathInjectionRx(DbBasePathInjectionRx& settings, DbAppParamBase& parameters);
    ~SCtrlBasePathInjectionRx() override;

    // Ignored while a source is attached.
    void AttachTraceSource(DbObject* source, int vcg);
    void DetachTraceSource();
    void SetPathSignalLabel(std::uint8_t label);
    // The valid formats and labels, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;
    std::uint32_t GetFacts() override;
    // The parameters, the test's and the trace source.
    bool WatchesEveryInput() const override { return true; }

private:
    DbBasePathInjectionRx& settings_;
    SCtrlTraceSource trace_;
};
