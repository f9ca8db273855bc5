/*
 * Answers how a member's state code moves under a condition by reading tables that are filled once
 * from the state machine's walk. EvaluateState picks the table for the object's current code and
 * changes nothing; ForceState takes the unbounded table and writes the result into the members.
 * IsAllowedUnder holds the one rule for what an object code permits, both while the tables are
 * filled and when IsTransitionAllowed is asked directly.
 */
#include "instruments/transport/test_case/state/sctrl_base_context.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/state/sctrl_state.h"

const SCtrlBaseContext::Tables& SCtrlBaseContext::BuildTables() {
    // Outcomes sizes its tables and clamps codes by its own constant, so a state added to the
    // machine has to be added there as well.
    static_assert(Outcomes::kCodes == SCtrlState::kCodes);
    constexpr std::uint32_t kUnbounded = SCtrlState::kCodes;
    static const Tables tables = [] {
        Tables built{};
        for (std::uint32_t bound = 0; bound <= kUnbounded; ++bound)
            for (std::uint32_t code = 0; code < SCtrlState::kCodes; ++code)
                for (unsigned flags = 0; flags < SCtrlCondition::kFlagSets; ++flags) {
                    const auto walk =
                        SCtrlState::Walk(code, static_cast<std::uint16_t>(flags), [bound](std::uint32_t candidate) {
                            // Index 5 is the table without a bound: there the walk may take any
                            // candidate.
                            return bound == kUnbounded || IsAllowedUnder(bound, candidate);
                        });
                    built[bound][code][flags] = static_cast<std::uint8_t>(walk.code);
                }
        return built;
    }();
    return tables;
}

std::uint32_t SCtrlBaseContext::EvaluateState(std::uint32_t code, const SCtrlCondition& condition) {
    return BoundedBy(GetDbObject()->GetState())(code, condition.GetFlags());
}

std::uint32_t SCtrlBaseContext::ForceState(std::uint32_t code, const SCtrlCondition& condition,
                                           bool* membersChanged) {
    const std::uint32_t result = Unbounded()(code, condition.GetFlags());
    // One code goes to the whole object, whatever codes its members had before.
    const bool changed = GetDbObject()->SetMembersState(result);
    if (membersChanged) *membersChanged = changed;
    return result;
}

bool SCtrlBaseContext::IsTransitionAllowed(std::uint32_t candidate) {
    return IsAllowedUnder(GetDbObject()->GetState(), candidate);
}

bool SCtrlBaseContext::IsAllowedUnder(std::uint32_t objectCode, std::uint32_t candidate) {
    switch (objectCode) {
        case ObjectStateUnsupported: return candidate == ObjectStateUnsupported;
        case ObjectStateUnapplicable: return candidate == ObjectStateUnsupported || candidate == ObjectStateUnapplicable;
        case ObjectStateReadOnly: return candidate != ObjectStateEditable;
        case ObjectStatePending: return candidate != ObjectStateReadOnly;
        default: return true;
    }
}
