/*
 * Puts a controller and a COM object around the record that the common part creates. The database
 * objects must therefore be created first and destroyed last. Destroying the COM objects only cuts
 * their tie to the record, while the references held here go in the destructor.
 */
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_host.h"

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/test_case/fault_monitoring/com_fault_monitoring_statistic.h"
#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"
#include "instruments/transport/test_case/fault_monitoring/sctrl_fault_monitoring_statistic.h"

using quor::transport::ComFaultMonitoringStatistic;

SubAppFaultMonitoringHost::SubAppFaultMonitoringHost(const ApfIdentifier& identifier)
    : SubAppFaultMonitoringCommon(identifier) {}

SubAppFaultMonitoringHost::SubAppFaultMonitoringHost(const ApfIdentifier& identifier, const std::string& description)
    : SubAppFaultMonitoringCommon(identifier) {
    SetDescription(description);
}

SubAppFaultMonitoringHost::~SubAppFaultMonitoringHost() {
    // Two references are held, one from QueryInterface and one from CreateInstance, and each is
    // given back once.
    interface_.Release();
    if (com_object_) com_object_->Release();
}

void SubAppFaultMonitoringHost::CreateControllers() {
    controller_ = std::make_unique<SCtrlFaultMonitoringStatistic>(*GetStatistic());
    // Evaluates the state at once instead of waiting for a first notification.
    controller_->ProcessNotification(nullptr, nullptr);
}

void SubAppFaultMonitoringHost::CreateComObjects() {
    if (FAILED(ComFaultMonitoringStatistic::CreateInstance(&com_object_)) || !com_object_) return;
    com_object_->SetDbObject(GetStatistic());
    com_object_->QueryInterface(&interface_.p);
    // The strings are joined without a separator, so the description has to bring its own trailing
    // slash.
    if (interface_ && GetMainApp() && GetMainApp()->GetInterfaceManager())
        GetMainApp()->GetInterfaceManager()->AddInterface(GetDescription() + "Statistic", interface_.p);
}

void SubAppFaultMonitoringHost::DestroyControllers() { controller_.reset(); }

void SubAppFaultMonitoringHost::DestroyComObjects() {
    if (com_object_) com_object_->ReleaseDbObject();
}
