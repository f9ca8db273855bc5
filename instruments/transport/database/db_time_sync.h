#pragma once
// The host's UTC time, in whole seconds since 1970, carried to the module so
// that its clock stays in step.
#include <cstdint>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"

class DbTimeSync : public DbObject {
public:
    // Under "Application" / "TimeSync"; the member is editable, nothing is sent.
    DbTimeSync();
    // Back to 0, without sending.
    void SetDefaults() override { utc_time_.Set(0); }

    // Validates, sets and sends (when automatic updates are on).
    void SetUtcTime(std::int64_t seconds);
    std::int64_t GetUtcTime() const { return utc_time_.GetValue(); }

private:
    DbData<std::int64_t> utc_time_{DbDataIdentifier("UtcTime")};
};
