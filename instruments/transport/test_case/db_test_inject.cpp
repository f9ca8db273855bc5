/*
 * Keeps a running flag and sends the start, stop and reset events. Start and Stop set
 * running_status_ and pass their event to SendRequest, which picks a plain send or the
 * acknowledged path; both resets are refused while the flag is false.
 */
#include "instruments/transport/test_case/db_test_inject.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/runtime/exceptions.h"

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

// Observers hear of a start or stop only once the module took it: the test
// state must not wait for a report of a request the module never had.
bool DbTestInject::SendRequest(const EventContainer& event, DbSendFailure* why) {
    // Unless this side is the owner and its manager waits for acks, the event goes out by
    // SendEvent and TellRequest is not called here.
    if (!IsOwner() || !GetDbManager() || !GetDbManager()->WaitsForAck()) return SendEvent(event, why);
    if (!triggerEvent(static_cast<std::uint8_t>(event.GetCode() + kEventOnLink), true, false, why)) return false;
    TellRequest(event);
    return true;
}

// Takes the same shifted code as triggerEvent above, so the two must change together.
void DbTestInject::TellRequest(const EventContainer& event) {
    notifyClientOfChanges(static_cast<std::uint8_t>(event.GetCode() + kEventOnLink), 0xFF);
}

void DbTestInject::TellStopped() { TellRequest(stop_event_); }

bool DbTestInject::Start(DbSendFailure* why) {
    // The flag changes before the send and is not put back here when SendRequest answers false.
    running_status_.Set(true);
    return SendRequest(start_event_, why);
}

bool DbTestInject::Stop(DbSendFailure* why) {
    running_status_.Set(false);
    return SendRequest(stop_event_, why);
}

void DbTestInject::RefuseWhileStopped() const {
    if (!running_status_.GetValue())
        throw ExceptionNotSupportedError("Performing history reset while stopped is not supported",
                                         ".\\Src\\DbTestInject", __LINE__);
}

// The check throws before anything is sent. The event then goes straight to SendEvent, without the
// acknowledged path open to Start and Stop.
void DbTestInject::ResetHistory() {
    RefuseWhileStopped();
    SendEvent(reset_history_event_);
}

void DbTestInject::ResetStatistics() {
    RefuseWhileStopped();
    SendEvent(reset_stats_event_);
}

