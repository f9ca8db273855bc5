#pragma once
// The path signal labels a path may send or expect under a Standard code,
// built once for each set of labels.
#include <cstdint>
#include <set>

namespace path_labels {

const std::set<unsigned char>& Transmitted(std::uint8_t standard);
const std::set<unsigned char>& Expected(std::uint8_t standard);

}  // namespace path_labels
