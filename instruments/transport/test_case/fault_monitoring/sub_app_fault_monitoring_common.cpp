/*
 * Creates the fault record, registers it with the database manager and puts it on the save list,
 * then undoes the registration before deletion.
 */
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_common.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"

SubAppFaultMonitoringCommon::SubAppFaultMonitoringCommon(const ApfIdentifier& identifier)
    : ApfSubApplication(identifier) {}

// Defined here, where the record type is complete, as the unique_ptr needs for deletion.
SubAppFaultMonitoringCommon::~SubAppFaultMonitoringCommon() = default;

void SubAppFaultMonitoringCommon::CreateDbObjects() {
    statistic_ = std::make_unique<DbFaultMonitoringStatistic>(DbObjectIdentifier(identifier_.GetName(), "Statistic"));
    GetDbManager().Register(statistic_.get(), false);
    AddSaveObject(statistic_.get());
}

void SubAppFaultMonitoringCommon::DestroyDbObjects() {
    // Makes a second call, or one without a prior creation, harmless.
    if (!statistic_) return;
    GetDbManager().Unregister(statistic_.get());
    statistic_.reset();
}
