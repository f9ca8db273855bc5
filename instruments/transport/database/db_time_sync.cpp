/*
 * The value is validated before it is stored, and the update comes last so that it carries the new
 * value.
 */
#include "instruments/transport/database/db_time_sync.h"

DbTimeSync::DbTimeSync() : DbObject(DbObjectIdentifier("Application", "TimeSync"), false) {
    AddMember(utc_time_);
    utc_time_.SetState(ObjectStateEditable);
}

void DbTimeSync::SetUtcTime(std::int64_t seconds) {
    utc_time_.Validate(seconds);
    utc_time_.Set(seconds);
    AutoUpdate();
}
