#pragma once
// A processor that owns the database object it watches.
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_processor.h"

class DbObject;

class ApfProcessorMonitor : public ApfProcessor, public DbOwner {
public:
    // Throws when the object already has an owner.
    explicit ApfProcessorMonitor(DbObject& object);
};
