#pragma once
// The key a client names for a path record's trace format, overhead byte,
// alarm or error.
#include <cstdint>

#include "platform/com/automation_types.h"

namespace quor::transport {

// The low byte of a client's key when the record holds it (below `count`);
// "Invalid value" otherwise, before anything is made or read.
std::uint8_t PathKey(LONG key, int count, const char* source);

}  // namespace quor::transport
