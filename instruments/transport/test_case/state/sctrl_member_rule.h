#pragma once
// Member hooks as data: each row names a member, the one-flag condition it
// is evaluated under, and the controller's facts (any of them) that make
// the row apply. Rows run in order, each from the member's present code;
// a member no row applies to keeps the object's code.
#include <cstdint>
#include <span>
#include <vector>

#include "instruments/transport/test_case/state/sctrl_condition.h"

class DbDataBase;
class DbObject;
class SCtrlBaseContext;

struct SCtrlMemberRule {
    const char* member;
    SCtrlCondition::Flag flag;
    std::uint32_t when;
};

// A row with its member found in the object.
struct SCtrlBoundRule {
    DbDataBase* member;
    SCtrlCondition::Flag flag;
    std::uint32_t when;
};

// Fails with ExceptionLogicError, naming the row, for a member the object does not map.
std::vector<SCtrlBoundRule> BindMemberRules(DbObject& object, std::span<const SCtrlMemberRule> rules);

// True when a member's code changed.
bool ApplyMemberRules(SCtrlBaseContext& controller, std::span<const SCtrlBoundRule> rules, std::uint32_t facts);
// The same for a controller whose object has the code `objectCode`.
bool ApplyMemberRules(std::uint32_t objectCode, std::span<const SCtrlBoundRule> rules, std::uint32_t facts);
