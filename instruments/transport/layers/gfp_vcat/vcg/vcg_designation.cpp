/*
 * Looks a member type up in one table that serves both the group type and the designation, so a
 * kind added there is known to both.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_designation.h"

#include <cstdio>

namespace {

struct Kind {
    std::uint32_t member_type;
    const char* prefix;
    std::uint32_t group_type;
};
constexpr Kind kKinds[] = {{13, "VC-4-", 3}, {15, "VC-3-", 1}, {25, "STS-1-", 0}, {26, "STS-3-", 2}};

const Kind* Find(std::uint32_t member_type) {
    for (const Kind& kind : kKinds)
        if (kind.member_type == member_type) return &kind;
    return nullptr;
}

}  // namespace

std::uint32_t VcgGroupTypeOf(std::uint32_t member_type) {
    const Kind* kind = Find(member_type);
    // Type 25 also gives 0, so only VcgDesignation tells an unknown kind apart.
    return kind ? kind->group_type : 0;
}

std::optional<std::string> VcgDesignation(std::uint32_t member_type, std::size_t members) {
    const Kind* kind = Find(member_type);
    if (!kind) return std::nullopt;
    // Sixteen bytes hold the longest int, its sign, the v and the terminator.
    char count[16];
    std::snprintf(count, sizeof count, "%dv", static_cast<int>(members));
    return std::string(kind->prefix) + count;
}
