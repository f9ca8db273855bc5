#pragma once
// The minimum and maximum that a client may give a database member, as the
// VARIANT that IBaseObject answers: the bounds of a range, or the limits of
// the member's unsigned type; VT_ERROR for a kind without bounds.
#include "instruments/transport/database/db_data_base.h"
#include "platform/com/automation_types.h"

namespace quor::transport {

enum class Bound { Minimum, Maximum };

VARIANT MemberBound(const DbDataBase& member, Bound bound);

}  // namespace quor::transport
