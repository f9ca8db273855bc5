#pragma once
// The short, long and garbled forms of a good body, each with the trace
// its refusal leaves.
#include <cstdint>
#include <vector>

#include "instruments/transport/database/tests/record_body.h"

namespace db_testing {

struct BadBody {
    std::vector<std::uint8_t> body;
    const char* trace;
};
inline std::vector<BadBody> BadBodiesOf(const std::vector<std::uint8_t>& good) {
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0x5A);
    return {{{good.begin(), good.end() - 3}, "Read past the end of the data"},
            {longer, "Data beyond the end of the object"},
            // A few stray bytes: too short for the record's members.
            {std::vector<std::uint8_t>(5, 0xFF), "Read past the end of the data"}};
}

}  // namespace db_testing
