#pragma once
// CRC-32 of IEEE 802.3, as zlib computes it (reflected polynomial 0xEDB88320,
// start value 0xFFFFFFFF, final complement). The CRC of no bytes is 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quor::xml {

// Continues `previous` (the CRC of the bytes before, 0 at the start) over
// `size` more bytes, so that a CRC over several regions chains calls; the
// argument order is zlib's.
std::uint32_t crc32(std::uint32_t previous, const void* data, std::size_t size);

inline std::uint32_t crc32(std::string_view bytes, std::uint32_t previous = 0) {
    return crc32(previous, bytes.data(), bytes.size());
}

}  // namespace quor::xml
