#pragma once
// The fault monitoring sub-application's record, on either side.
#include <memory>

#include "instruments/transport/application/apf_sub_application.h"

class DbFaultMonitoringStatistic;

class SubAppFaultMonitoringCommon : public ApfSubApplication {
public:
    explicit SubAppFaultMonitoringCommon(const ApfIdentifier& identifier);
    ~SubAppFaultMonitoringCommon() override;

    // "Statistic" under the sub-application's name, registered and saved.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;

    DbFaultMonitoringStatistic* GetStatistic() const { return statistic_.get(); }

private:
    std::unique_ptr<DbFaultMonitoringStatistic> statistic_;
};
