#pragma once
// The controller of the transmitted path overhead: B3 is never set by hand,
// J1 follows the path trace, H4 the Mapping of the path and its payload.
#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_path_sources.h"

class DbBasePathInjection;
class DbBasePathOhInjection;

class SCtrlBasePathOhInjection : public SCtrlAppInjection {
public:
    // Watches the path's injection object too.
    SCtrlBasePathOhInjection(DbBasePathOhInjection& overhead, DbBasePathInjection& path, DbAppParamBase& parameters);
    ~SCtrlBasePathOhInjection() override;

    void AttachPayloadSource(DbAppParamBase* source);
    void DetachPayloadSource();
    void SetPathSignalLabel(std::uint8_t label);
    // The valid labels, then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    // The parameters, the test's, the path's record and the payload.
    bool WatchesEveryInput() const override { return true; }
    std::uint32_t GetFacts() override;

private:
    DbBasePathOhInjection& overhead_;
    DbBasePathInjection& path_;
    SCtrlPayloadSource payload_;
};
