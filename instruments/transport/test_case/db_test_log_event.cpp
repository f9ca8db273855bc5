/*
 * Keeps one log record as a database member, replaced whole on each set.
 */
#include "instruments/transport/test_case/db_test_log_event.h"

#include "instruments/transport/database/db_member_access.h"

DbTestLogEvent::DbTestLogEvent(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMember(log_event_);
    SetDefaults();
}

void DbTestLogEvent::SetDefaults() { log_event_.GetModifiableValue() = LogEventContainer(); }

void DbTestLogEvent::SetLogEvent(const LogEventContainer& record) { WriteMember(*this, log_event_, record); }

LogEventContainer& DbTestLogEvent::GetLogEvent() {
    // The owner's copy needs no request; the reference returned is to the stored member itself.
    if (!IsOwner()) RequestUpdateFromOwner();
    return log_event_.GetModifiableValue();
}
