/*
 * Sets the starting values of the frame stream's injection record and sends its reserved PLI event
 * on request.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_injection.h"

DbGfpGlobalInjection::DbGfpGlobalInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kMembers, identifier, true, true) {
    DbGfpGlobalInjection::SetDefaults();
}

void DbGfpGlobalInjection::SetDefaults() {
    LayerRecord::SetDefaults();
    // The base's defaults have already run, so the values set from here on are the ones that
    // stand.
    AlarmType().Set(0);
    ManualErrorType().Set(0);
    AutomatedErrorType().Set(0);
    AmountOfManualErrors().Set(1);
    AutomatedErrorRate().Set(kRateCorrectable);
}

bool DbGfpGlobalInjection::SendReservedPli(DbSendFailure* why) {
    const auto send = LayerMemberOf<DbData<EventContainer>>(kMembers, "SendReservedPli");
    return SendEvent(Get(send).GetValue(), why);
}
