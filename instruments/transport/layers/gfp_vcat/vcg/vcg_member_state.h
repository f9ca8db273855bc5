#pragma once
// A member of a group record given a state by a controller's own rule.
#include <cstdint>

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/test_case/state/sctrl_base_context.h"

// The member's state walked under `condition`; true when it changed.
inline bool EvaluateMember(SCtrlBaseContext& controller, DbDataBase& member, SCtrlCondition::Flag condition) {
    const std::uint32_t state = controller.EvaluateState(member.GetState(), SCtrlCondition(condition));
    if (state == member.GetState()) return false;
    member.SetState(state);
    return true;
}
