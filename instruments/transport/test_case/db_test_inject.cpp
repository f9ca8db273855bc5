#include "instruments/transport/test_case/db_test_inject.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/framework/exceptions.h"

DbTestInject::DbTestInject(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMember(running_status_);
    DbTestInject::SetDefaults();
}

void DbTestInject::SetDefaults() {
    freq_offset_.SetMaximum(kFrequencyOffsetLimit);
    freq_offset_.SetMinimum(-kFrequencyOffsetLimit);
    running_status_.Set(false);
    freq_offset_.Set(0);
}

bool DbTestInject::Start(DbSendFailure* why) {
    running_status_.Set(true);
    return SendEvent(start_event_, why);
}

bool DbTestInject::Stop(DbSendFailure* why) {
    running_status_.Set(false);
    return SendEvent(stop_event_, why);
}

void DbTestInject::RefuseWhileStopped() const {
    if (!running_status_.GetValue())
        throw ExceptionNotSupportedError("Performing history reset while stopped is not supported",
                                         ".\\Src\\DbTestInject", __LINE__);
}

void DbTestInject::ResetHistory() {
    RefuseWhileStopped();
    SendEvent(reset_history_event_);
}

void DbTestInject::ResetStatistics() {
    RefuseWhileStopped();
    SendEvent(reset_stats_event_);
}

