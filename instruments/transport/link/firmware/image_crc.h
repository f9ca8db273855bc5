#pragma once
// The CRC of an image over the regions its section-information table names:
// after one unread word, records of (length, offset) big-endian words, ended
// by a length of 0xFFFFFFFF, within a budget of the image's total size.
#include <cstdint>
#include <span>

// False when a record or region lies outside `image`, or a length exceeds
// what is left of the budget ("CRC: Bad sector size %d" is traced); `crc`
// is then the CRC of the regions before it.
bool ComputeImageCrc(std::span<const std::uint8_t> image, std::uint32_t table_offset, std::uint32_t total_size,
                     std::uint32_t& crc);
