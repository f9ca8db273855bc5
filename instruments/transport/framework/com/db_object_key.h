#pragma once
// The database lock of an object's manager for a scope; nothing to take for
// an object that no manager holds yet (nothing else can reach it).
#include <optional>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_object.h"

namespace quor::transport {

class DbObjectKey {
public:
    explicit DbObjectKey(DbObject* object) {
        if (object->GetDbManager()) key_.emplace(object);
    }

private:
    std::optional<DbAccessKey> key_;
};

}  // namespace quor::transport
