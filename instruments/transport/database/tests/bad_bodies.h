#pragma once
// A record's body as the module sends it, and the short, long and garbled
// forms of a good body, each with the trace its refusal leaves.
#include <cstdint>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_object.h"

namespace db_testing {

inline std::vector<std::uint8_t> BodyOf(DbObject& record) {
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    return {bytes, bytes + body.GetSize()};
}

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
