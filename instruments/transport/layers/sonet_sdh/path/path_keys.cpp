/*
 * Reduces a key to its low byte before the range check, so 0x102 with a count of 3 passes as 2.
 */
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

#include "instruments/transport/runtime/exceptions.h"

namespace quor::transport {

std::uint8_t PathKey(LONG key, int count, const char* source) {
    const auto low = static_cast<std::uint8_t>(key & 0xFF);
    if (low >= count) throw ExceptionInvalidArgumentError("Invalid value", source, __LINE__);
    return low;
}

}  // namespace quor::transport
