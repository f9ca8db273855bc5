#pragma once
// The module's most recent log record ("LogEvent"): the module owns it and
// each update it sends is one record for the host's log.
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/log_event_container.h"

class DbTestLogEvent : public DbObject {
public:
    explicit DbTestLogEvent(const DbObjectIdentifier& identifier);

    void SetDefaults() override;
    // Validated, stored, then sent when automatic.
    void SetLogEvent(const LogEventContainer& record);
    // Asks the owner for a fresh copy first.
    LogEventContainer& GetLogEvent();

    DbData<LogEventContainer>& LogEvent() { return log_event_; }

private:
    DbData<LogEventContainer> log_event_{DbDataIdentifier("LogEvent")};
};
