#pragma once
// The controller of a received path: which alarms and trace members show
// results follows the receive settings, the Standard and the Mappings of
// the path and its payload; the alarms that show results can trigger SDT.
#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"
#include "instruments/transport/test_case/state/sctrl_path_sources.h"

class DbBasePathInjectionRx;
class DbBasePathStatisticRx;

class SCtrlBasePathStatisticRx : public SCtrlAppStatisticWithSdt {
public:
    // Watches the receive settings too.
    SCtrlBasePathStatisticRx(DbBasePathStatisticRx& statistic, DbBasePathInjectionRx& settings,
                             DbAppParamBase& parameters, DbSdtTriggers& triggers, const ESdtLayer& layer);
    ~SCtrlBasePathStatisticRx() override;

    void AttachPayloadSource(DbAppParamBase* source);
    void DetachPayloadSource();
    // Both trace formats valid, then the reset with the triggers.
    void ResetDbObjects() override;

protected:
    std::uint32_t GetFacts() override;
    bool WatchesEveryInput() const override { return true; }

private:
    DbBasePathStatisticRx& path_;
    DbBasePathInjectionRx& settings_;
    SCtrlPayloadSource payload_;
};
