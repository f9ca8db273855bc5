#include "instruments/transport/test_case/state/sctrl_member_rule.h"

#include <string>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/state/sctrl_base_context.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

// A row is written once, in a table: a name no member has is a typo that
// would otherwise leave the member's state alone without a word.
[[noreturn]] void FailUnknownMember(const DbObject& object, std::size_t row, const char* member) {
    throw ExceptionLogicError(object.GetIdentifier().GetFullName() + "::BindMemberRules -> Row " +
                                  std::to_string(row) + " names no member: " + member,
                              "SCtrlMemberRule", __LINE__);
}

}  // namespace

std::vector<SCtrlBoundRule> BindMemberRules(DbObject& object, std::span<const SCtrlMemberRule> rules) {
    std::vector<SCtrlBoundRule> bound;
    bound.reserve(rules.size());
    for (std::size_t row = 0; row < rules.size(); ++row) {
        const SCtrlMemberRule& rule = rules[row];
        DbDataBase* member = object.FindMember(DbDataIdentifier(rule.member));
        if (!member) FailUnknownMember(object, row, rule.member);
        bound.push_back({member, rule.flag, rule.when});
    }
    return bound;
}

bool ApplyMemberRules(SCtrlBaseContext& controller, std::span<const SCtrlBoundRule> rules, std::uint32_t facts) {
    return ApplyMemberRules(controller.GetDbObject()->GetState(), rules, facts);
}

bool ApplyMemberRules(std::uint32_t objectCode, std::span<const SCtrlBoundRule> rules, std::uint32_t facts) {
    // EvaluateState of each row, its bound read once: rows change members
    // only, never the object's own code.
    const SCtrlBaseContext::Outcomes evaluate = SCtrlBaseContext::BoundedBy(objectCode);
    bool changed = false;
    for (const SCtrlBoundRule& rule : rules) {
        if (!(rule.when & facts)) continue;
        changed = rule.member->SetState(evaluate(rule.member->GetState(), rule.flag)).Any() || changed;
    }
    return changed;
}
