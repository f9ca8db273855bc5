/*
 * Answers what code a member ends in by table lookup: the state machine is walked beforehand for
 * each combination of bound, starting code and flag set. EvaluateState looks up under the object's
 * own code and changes nothing, while ForceState looks up without a bound and writes the result to
 * the members. IsAllowedUnder is the one rule behind both the tables and IsTransitionAllowed, so a
 * change to it reaches both.
 */
#include "instruments/transport/database/state/sctrl_base_context.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/state/sctrl_state.h"

namespace {

// One table per object code, then one without a bound; an object code above
// 4 bounds nothing.
constexpr std::uint32_t kUnbounded = SCtrlState::kCodes;

}  // namespace

SCtrlBaseContext::Outcomes SCtrlBaseContext::BoundedBy(std::uint32_t objectCode) {
    static_assert(Outcomes::kCodes == SCtrlState::kCodes);
    // Filled once, on the first call, and shared by all controllers, because an outcome depends
    // only on bound, code and flags. A rule that looked at anything else could not be kept in
    // these tables.
    static const std::array<Outcomes::Table, kUnbounded + 1> tables = [] {
        std::array<Outcomes::Table, kUnbounded + 1> built{};
        for (std::uint32_t bound = 0; bound <= kUnbounded; ++bound)
            for (std::uint32_t code = 0; code < SCtrlState::kCodes; ++code)
                for (unsigned flags = 0; flags < SCtrlCondition::kFlagSets; ++flags) {
                    const auto walk =
                        SCtrlState::Walk(code, static_cast<std::uint16_t>(flags), [bound](std::uint32_t candidate) {
                            return bound == kUnbounded || IsAllowedUnder(bound, candidate);
                        });
                    built[bound][code][flags] = static_cast<std::uint8_t>(walk.code);
                }
        return built;
    }();
    return Outcomes(tables[objectCode < kUnbounded ? objectCode : kUnbounded]);
}

SCtrlBaseContext::Outcomes SCtrlBaseContext::Unbounded() { return BoundedBy(kUnbounded); }

std::uint32_t SCtrlBaseContext::EvaluateState(std::uint32_t code, const SCtrlCondition& condition) {
    return BoundedBy(GetDbObject()->GetState())(code, condition.GetFlags());
}

std::uint32_t SCtrlBaseContext::ForceState(std::uint32_t code, const SCtrlCondition& condition,
                                           bool* membersChanged) {
    const std::uint32_t result = Unbounded()(code, condition.GetFlags());
    const bool changed = GetDbObject()->SetMembersState(result);
    // The caller may pass null when it does not need to know about changes.
    if (membersChanged) *membersChanged = changed;
    return result;
}

bool SCtrlBaseContext::IsTransitionAllowed(std::uint32_t candidate) {
    return IsAllowedUnder(GetDbObject()->GetState(), candidate);
}

// Read-only and pending each refuse a single code: under pending a member may become editable but
// not read-only, under read-only it may become pending but not editable. An unapplicable object
// lets its members be only unapplicable or unsupported. Editable falls to the default and refuses
// nothing.
bool SCtrlBaseContext::IsAllowedUnder(std::uint32_t objectCode, std::uint32_t candidate) {
    switch (objectCode) {
        case ObjectStateUnsupported: return candidate == ObjectStateUnsupported;
        case ObjectStateUnapplicable: return candidate == ObjectStateUnsupported || candidate == ObjectStateUnapplicable;
        case ObjectStateReadOnly: return candidate != ObjectStateEditable;
        case ObjectStatePending: return candidate != ObjectStateReadOnly;
        default: return true;
    }
}
