#pragma once
// Member hooks as data: each row names a member, the one-flag condition it
// is evaluated under, and the controller's facts (any of them) that make
// the row apply. Rows run in order, each from the member's present code;
// a member no row applies to keeps the object's code.
#include <cstdint>
#include <span>

#include "instruments/transport/database/state/sctrl_condition.h"

class DbObject;
class SCtrlBaseContext;

struct SCtrlMemberRule {
    const char* member;
    SCtrlCondition::Flag flag;
    std::uint32_t when;
};

// True when a member's code changed. Rows of members the object does not
// map are passed over.
bool ApplyMemberRules(SCtrlBaseContext& controller, DbObject& object, std::span<const SCtrlMemberRule> rules,
                      std::uint32_t facts);
