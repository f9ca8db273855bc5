#include "instruments/transport/database/state/sctrl_base_context.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/state/sctrl_state.h"

std::uint32_t SCtrlBaseContext::EvaluateState(std::uint32_t code, const SCtrlCondition& condition) {
    return SCtrlState::Walk(code, condition.GetFlags(), [this](std::uint32_t to) { return IsTransitionAllowed(to); })
        .code;
}

std::uint32_t SCtrlBaseContext::ForceState(std::uint32_t code, const SCtrlCondition& condition,
                                           bool* membersChanged) {
    const std::uint32_t result = SCtrlState::Walk(code, condition.GetFlags(), [](std::uint32_t) { return true; }).code;
    const bool changed = GetDbObject()->SetMembersState(result);
    if (membersChanged) *membersChanged = changed;
    return result;
}

bool SCtrlBaseContext::IsTransitionAllowed(std::uint32_t candidate) {
    switch (GetDbObject()->GetState()) {
        case ObjectStateUnsupported: return candidate == ObjectStateUnsupported;
        case ObjectStateUnapplicable: return candidate == ObjectStateUnsupported || candidate == ObjectStateUnapplicable;
        case ObjectStateReadOnly: return candidate != ObjectStateEditable;
        case ObjectStatePending: return candidate != ObjectStateReadOnly;
        default: return true;
    }
}
