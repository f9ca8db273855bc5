#pragma once
// The base of the configuration objects of coupled transmit and receive
// applications: each takes over its twin's values.
#include "instruments/transport/database/db_object.h"

class DbCoupledObject : public DbObject {
public:
    using DbObject::DbObject;
    virtual void SyncFromCoupled(DbCoupledObject& coupled) = 0;
};
