#pragma once
// The object states as the tests' tables write them.
#include <cstdint>

#include "instruments/transport/database/db_data_base.h"

namespace state_codes {
inline constexpr std::uint32_t U = ObjectStateUnsupported, NA = ObjectStateUnapplicable, RO = ObjectStateReadOnly,
                               ED = ObjectStateEditable, PE = ObjectStatePending;
}  // namespace state_codes
