/*
 * Applies member rules in two steps: names are resolved to members once, then the bound rows are
 * run against the facts as often as needed.
 */
#include "instruments/transport/database/state/sctrl_member_rule.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/state/sctrl_base_context.h"

// The rows keep their order but hold plain pointers to the members, so they must not be used after
// the object is gone.
std::vector<SCtrlBoundRule> BindMemberRules(DbObject& object, std::span<const SCtrlMemberRule> rules) {
    std::vector<SCtrlBoundRule> bound;
    for (const SCtrlMemberRule& rule : rules)
        if (DbDataBase* member = object.FindMember(DbDataIdentifier(rule.member)))
            bound.push_back({member, rule.flag, rule.when});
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
        // One common bit is enough; a row whose mask is 0 does not apply under any facts.
        if (!(rule.when & facts)) continue;
        // SetState stands left of the || so that later rows still run after a first change.
        changed = rule.member->SetState(evaluate(rule.member->GetState(), rule.flag)).Any() || changed;
    }
    return changed;
}
