#include "instruments/transport/database/state/sctrl_member_rule.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/state/sctrl_base_context.h"

bool ApplyMemberRules(SCtrlBaseContext& controller, DbObject& object, std::span<const SCtrlMemberRule> rules,
                      std::uint32_t facts) {
    bool changed = false;
    for (const SCtrlMemberRule& rule : rules) {
        if (!(rule.when & facts)) continue;
        DbDataBase* member = object.FindMember(DbDataIdentifier(rule.member));
        if (!member) continue;
        const std::uint32_t state = controller.EvaluateState(member->GetState(), SCtrlCondition(rule.flag));
        changed = member->SetState(state).Any() || changed;
    }
    return changed;
}
