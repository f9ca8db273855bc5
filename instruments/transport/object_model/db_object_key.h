#pragma once
// The database key of an object's manager for a scope (db_access_lock.h).
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_object.h"

namespace quor::transport {

using ::DbObjectKey;

}  // namespace quor::transport
