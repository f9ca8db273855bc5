/*
 * Turns a member's STS-1 position into its display name and decides which record holds its
 * sequence indicator. The shared COM template calls both functions: reads and writes branch on the
 * source, and a missing name becomes a warning.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_com.h"

#include <cstdio>

#include "instruments/transport/test_case/db_test_state.h"

namespace quor::transport {

namespace {

// A path kind's name: its format and the values from the STS-1 position.
struct NameRule {
    std::uint32_t mapping;
    const char* format;
    int (*values[4])(int n);
};
// Position 17 gives " 1,2,2,3" for mapping 15 and " 6,3" for mapping 25.
constexpr NameRule kNames[] = {
    {13, " %d,%d,%d,0", {[](int n) { return n / 48 + 1; }, [](int n) { return n / 12 + 1; },
                         [](int n) { return n % 12 / 3 + 1; }, [](int) { return 0; }}},
    {15, " %d,%d,%d,%d", {[](int n) { return n / 48 + 1; }, [](int n) { return n / 12 + 1; },
                          [](int n) { return n % 12 / 3 + 1; }, [](int n) { return n % 3 + 1; }}},
    {25, " %d,%d", {[](int n) { return n / 3 + 1; }, [](int n) { return n % 3 + 1; }, nullptr, nullptr}},
    {26, " %d,1", {[](int n) { return n / 3 + 1; }, nullptr, nullptr, nullptr}},
};

}  // namespace

std::optional<std::string> VcgMemberName(std::uint32_t mapping, int n) {
    for (const NameRule& rule : kNames) {
        if (rule.mapping != mapping) continue;
        int values[4] = {};
        // A null entry yields 0, and snprintf ignores arguments its format doesn't use.
        for (std::size_t i = 0; i < 4; ++i) values[i] = rule.values[i] ? rule.values[i](n) : 0;
        char text[48];
        std::snprintf(text, sizeof text, rule.format, values[0], values[1], values[2], values[3]);
        return std::string(text);
    }
    return std::nullopt;
}

// ReadSequence treats GroupBeforeJoin like Own, while WriteSequence sends it to the group's table,
// so the two cases must stay distinct.
VcgSequenceSource VcgSequenceSourceOf(const DbVcgMemberSequence& member) {
    DbTestState* state = member.GetTestState();
    if (!state) return VcgSequenceSource::GroupBeforeJoin;
    return state->GetTestState() == TestStateTestTree ? VcgSequenceSource::Group : VcgSequenceSource::Own;
}

}  // namespace quor::transport
