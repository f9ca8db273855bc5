#pragma once
// A record of one member, sent as it is: the baseline of a layer put is the
// same number of its round trips to the module.
#include <cstdint>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"

namespace quor::bench {

class OneMember : public DbObject {
public:
    OneMember() : DbObject(DbObjectIdentifier("Bench", "OneMember"), false) { AddMember(value); }
    void SetDefaults() override {}
    DbData<std::uint32_t> value{DbDataIdentifier("Value")};
};

}  // namespace quor::bench
