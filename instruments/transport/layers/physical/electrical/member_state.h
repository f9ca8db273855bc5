#pragma once
// A member given a state by a controller's own rule.
#include <cstdint>

#include "instruments/transport/database/db_data_base.h"

// True when the state changed.
inline bool SetMemberState(DbDataBase& member, std::uint32_t state) {
    if (member.GetState() == state) return false;
    member.SetState(state);
    return true;
}
