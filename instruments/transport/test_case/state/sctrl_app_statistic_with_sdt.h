#pragma once
// A statistics controller that also keeps its layer's service-disruption
// triggers: every alarm and error that shows results can trigger.
#include <cstdint>
#include <set>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/state/sctrl_app_statistic.h"

class DbSdtTriggers;

// Values of ESdtLayer.
enum ESdtLayer : std::uint32_t {
    ESdtLayerNone = 0, ESdtLayerElectrical, ESdtLayerOptical, ESdtLayerRs, ESdtLayerMs, ESdtLayerHop, ESdtLayerLop,
    ESdtLayerTu3, ESdtLayerDs0, ESdtLayerDs1, ESdtLayerDs2, ESdtLayerDs3, ESdtLayerE0, ESdtLayerE1, ESdtLayerE2,
    ESdtLayerE3, ESdtLayerE4, ESdtLayerGfp, ESdtLayerVCat, ESdtLayerPattern,
};

class SCtrlAppStatisticWithSdt : public SCtrlAppStatistic, public DbOwner {
public:
    // Owns the trigger object from here on.
    SCtrlAppStatisticWithSdt(DbBaseStatistic& statistic, DbAppParamBase& parameters, DbSdtTriggers& triggers,
                             const ESdtLayer& layer, std::string name);
    ~SCtrlAppStatisticWithSdt() override;

    // The triggers first, then the statistics.
    void ResetDbObjects() override;

    // The identifiers the statistics object offers now, less the one the
    // layer cannot use.
    std::set<unsigned int> BuildTriggerList() const;

protected:
    // The layer's rows, then the trigger list, which is sent when it
    // changed and never counts as a change of the statistics.
    bool UpdateMemberStates(Subject* subject, Argument* argument) override;

private:
    // Each trigger offered now, in the order of the statistics' maps.
    template <class Take>
    void ForEachTrigger(Take take) const;
    // Whether `listed` holds exactly the triggers offered now.
    bool IsTriggerListCurrent(const std::set<unsigned int>& listed) const;

    DbSdtTriggers& triggers_;
    ESdtLayer layer_;
};
