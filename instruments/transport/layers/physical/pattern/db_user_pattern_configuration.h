#pragma once
// The ten user patterns of the module, "UserPattern1" to "UserPattern10",
// each any 32-bit value, 0 by default; the record and its members are
// editable for their whole life, so no controller ever sets their states.
#include <cstdint>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/common/layer_record.h"

#define QUOR_USER_PATTERN(n) Range<std::uint32_t>("UserPattern" #n, 0, 0xFFFFFFFF, 0)
inline constexpr LayerMember kUserPatternMembers[] = {
    QUOR_USER_PATTERN(1), QUOR_USER_PATTERN(2), QUOR_USER_PATTERN(3), QUOR_USER_PATTERN(4), QUOR_USER_PATTERN(5),
    QUOR_USER_PATTERN(6), QUOR_USER_PATTERN(7), QUOR_USER_PATTERN(8), QUOR_USER_PATTERN(9), QUOR_USER_PATTERN(10),
};
#undef QUOR_USER_PATTERN
static_assert(CheckLayerMembers(kUserPatternMembers));

class DbUserPatternConfiguration final : public LayerRecord<DbObject> {
public:
    using Pattern = DbDataValidRange<std::uint32_t>;
    static constexpr std::span<const LayerMember> kMembers = kUserPatternMembers;

    explicit DbUserPatternConfiguration(const DbObjectIdentifier& identifier);

    // Whether an index names a user pattern (1 to 10).
    static bool IsIndex(std::int64_t index) { return index >= 1 && index <= static_cast<std::int64_t>(kMembers.size()); }
    // The pattern of the index, brought up to date; null outside 1 to 10.
    Pattern* GetUserPattern(std::int64_t index);
    Pattern& At(std::int64_t index) const { return Get(LayerHandle<Pattern>{static_cast<std::size_t>(index - 1)}); }
};
