#pragma once
// The server's fault monitoring: the record's controller and its COM
// object, registered under the description followed by "Statistic".
#include <memory>

#include "instruments/transport/test_case/fault_monitoring/fault_monitoring_interfaces.h"
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_common.h"
#include "platform/com/com_ptr.h"

class SCtrlFaultMonitoringStatistic;

namespace quor::transport {
class ComFaultMonitoringStatistic;
}

class SubAppFaultMonitoringHost : public SubAppFaultMonitoringCommon {
public:
    explicit SubAppFaultMonitoringHost(const ApfIdentifier& identifier);
    SubAppFaultMonitoringHost(const ApfIdentifier& identifier, const std::string& description);
    ~SubAppFaultMonitoringHost() override;

    void CreateControllers() override;
    void CreateComObjects() override;
    void DestroyControllers() override;
    // The object stays registered for the life of the interface manager,
    // and lets go of the record, which goes with the database objects.
    void DestroyComObjects() override;

    quor::transport::ComFaultMonitoringStatistic* GetComObject() const { return com_object_; }

private:
    std::unique_ptr<SCtrlFaultMonitoringStatistic> controller_;
    quor::transport::ComFaultMonitoringStatistic* com_object_ = nullptr;
    CComPtr<IFaultMonitoringStatistic> interface_;
};
