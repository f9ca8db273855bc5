/*
 * Chains CRC-32 through zlib's size_t-length entry point.
 */
#include "platform/xml/crc32.h"

#include <zlib.h>

namespace quor::xml {

std::uint32_t crc32(std::uint32_t previous, const void* data, std::size_t size) {
    // zlib returns 0 for a null buffer, which would lose `previous`.
    if (size == 0) return previous;
    return static_cast<std::uint32_t>(::crc32_z(previous, static_cast<const Bytef*>(data), size));
}

}  // namespace quor::xml
