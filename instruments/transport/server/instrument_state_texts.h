#pragma once
// The texts of the instrument states of the contract, 0 to 6.
#include "platform/com/unknown.h"

namespace quor::transport {

// Null for a value outside 0..6.
const char* InstrumentStateText(LONG state) noexcept;

}  // namespace quor::transport
