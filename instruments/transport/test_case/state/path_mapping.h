#pragma once
// The Mapping and Standard codes that the test tree writes into a path
// application's parameters, as the path controllers read them, and what
// each own Mapping code means for the path.
#include <algorithm>
#include <array>
#include <cstdint>

namespace path_mapping {

// Standard codes.
inline constexpr std::uint8_t kStandardExtraLabels = 3;  // adds the labels 0x1C and 0x20
inline constexpr std::uint8_t kStandardPdi = 4;          // adds alarm PDI, labels 0xE1 to 0xFC, the payload flag

// Own Mapping codes with a rule of their own.
inline constexpr std::uint8_t kLowOrderPath = 16;
inline constexpr std::array<std::uint8_t, 4> kLomWithdrawn = {13, 15, 25, 26};
inline constexpr std::array<std::uint8_t, 2> kPdiUnsupported = {13, 15};
inline constexpr std::array<std::uint8_t, 2> kPdiKept = {25, 26};
// Payload Mapping codes of structures that use the H4 multiframe.
inline constexpr std::array<std::uint8_t, 6> kH4Payload = {17, 18, 19, 35, 36, 37};

struct Row {
    std::uint8_t mapping;
    std::int32_t container;
};
// Own Mapping code to the container index of the frame geometry; any other
// code gives 0.
inline constexpr Row kContainers[] = {
    {6, 3}, {29, 3}, {7, 4},  {30, 4}, {8, 5},  {31, 5}, {9, 6},  {32, 6},  {10, 7}, {33, 7}, {11, 8},
    {34, 8}, {12, 1}, {28, 1}, {13, 1}, {26, 1}, {14, 0}, {27, 0}, {15, 0}, {25, 0}, {16, 2},
};

template <std::size_t N>
constexpr bool In(const std::array<std::uint8_t, N>& codes, std::uint8_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::int32_t ContainerIndex(std::uint8_t mapping) {
    for (const Row& row : kContainers)
        if (row.mapping == mapping) return row.container;
    return 0;
}

}  // namespace path_mapping
