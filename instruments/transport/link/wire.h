#pragma once
// Multi-byte fields of the link's headers are big-endian, written and read in place.
#include <cstdint>

namespace quor::link {

inline void PutBe16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
inline void PutBe32(std::uint8_t* at, std::uint32_t value) {
    PutBe16(at, value >> 16);
    PutBe16(at + 2, value);
}
inline std::uint32_t GetBe16(const std::uint8_t* at) { return std::uint32_t{at[0]} << 8 | at[1]; }
inline std::uint32_t GetBe32(const std::uint8_t* at) { return GetBe16(at) << 16 | GetBe16(at + 2); }

// Protocol ids of the link.
enum : std::uint8_t { kCommandProtocol = 1, kDataProtocol = 2, kAcknowledgedProtocol = 4 };
inline constexpr std::uint32_t kProtocolIdHeaderSize = 4;
inline constexpr std::uint32_t kSessionHeaderSize = 12;
// The largest datagram of the link.
inline constexpr std::uint32_t kMaximumDatagram = 1520;

}  // namespace quor::link
