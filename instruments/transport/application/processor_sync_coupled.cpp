/*
 * Links the processor to its twin from Activate until Deactivate or destruction, and copies on
 * each Update that passes both activity checks.
 */
#include "instruments/transport/application/processor_sync_coupled.h"

#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/trace.h"

ProcessorSyncCoupled::~ProcessorSyncCoupled() {
    if (coupled_) coupled_->Unregister(this);
}

void ProcessorSyncCoupled::Activate() {
    // Without a twin the processor still turns active, but its updates copy nothing.
    if (coupled_) coupled_->Register(this, 0x04);
    else TraceError("ProcessorSyncCoupled: no coupled object set at activation");
    ApfProcessor::Activate();
}

void ProcessorSyncCoupled::Deactivate() {
    if (coupled_) {
        coupled_->Unregister(this);
        // Forgotten here, so a later Activate needs SetCoupledObject again.
        coupled_ = nullptr;
    }
    ApfProcessor::Deactivate();
}

bool ProcessorSyncCoupled::IsSyncActive() { return coupled_ && parameters_.GetCoupled(); }

void ProcessorSyncCoupled::Update(Subject*, Argument*) {
    if (!IsActive() || !IsSyncActive()) return;
    // A twin that is no DbCoupledObject is passed over without a trace.
    if (auto* twin = dynamic_cast<DbCoupledObject*>(coupled_)) target_.SyncFromCoupled(*twin);
}
