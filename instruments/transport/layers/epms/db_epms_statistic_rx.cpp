/*
 * Starts the counters' record read-only, members included, and skips a reset when the copy is
 * already at its defaults.
 */
#include "instruments/transport/layers/epms/db_epms_statistic_rx.h"

DbEpmsStatisticRx::DbEpmsStatisticRx(const DbObjectIdentifier& identifier)
    : LayerRecord(kEpmsMembers, identifier, false) {
    SetState(ObjectStateReadOnly);
    SetMembersState(ObjectStateReadOnly);
}

DbEpmsStatisticRx::~DbEpmsStatisticRx() = default;

void DbEpmsStatisticRx::SetDefaults() {
    if (!IsCopyAtDefaults()) LayerRecord::SetDefaults();
}
