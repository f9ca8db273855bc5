#pragma once
// Big-endian fields of firmware images and tables, read and written in place.
#include <cstddef>
#include <cstdint>

namespace firmware {

inline std::uint32_t Get32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}
inline std::uint16_t Get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

}  // namespace firmware
