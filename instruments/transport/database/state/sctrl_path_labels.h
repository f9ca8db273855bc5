#pragma once
// The path signal labels a path may send or expect under a Standard code.
#include <cstdint>
#include <set>

namespace path_labels {

std::set<unsigned char> Transmitted(std::uint8_t standard);
std::set<unsigned char> Expected(std::uint8_t standard);

}  // namespace path_labels
