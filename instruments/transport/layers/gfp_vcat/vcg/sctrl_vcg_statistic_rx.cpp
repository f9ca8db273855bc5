#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_statistic_rx.h"

#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_member_state.h"

namespace {

using C = SCtrlCondition;

// A name and the flag that says it is known.
struct Known {
    const char* member;
    const char* flag;
};
constexpr Known kNames[] = {{"FastestDifferentialDelayMember", "FastestDifferentialDelayMemberStatus"},
                            {"DiffDelayReferenceMember", "DiffDelayReferenceMemberStatus"},
                            {"SlowestDifferentialDelayMember", "SlowestDifferentialDelayMemberStatus"}};

bool Flag(const DbObject& record, const char* name) {
    return static_cast<const DbData<bool>&>(*record.FindMember(DbDataIdentifier(name))).GetValue();
}

}  // namespace

SCtrlVcgStatisticRx::SCtrlVcgStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerStatisticRules(rows, layer, record),
      statistic_(static_cast<DbVcgStatisticRx&>(record)),
      group_(dynamic_cast<DbVcgAppParam*>(&layer.parameters)) {}

bool SCtrlVcgStatisticRx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    bool changed = false;
    const auto evaluate = [&](const char* member, C::Flag condition) {
        changed |= EvaluateMember(*this, *statistic_.FindMember(DbDataIdentifier(member)), condition);
    };
    for (const Known& known : kNames) evaluate(known.member, Flag(statistic_, known.flag) ? C::PendingDone : C::Pending);
    const bool bounded = Flag(statistic_, "SlowestDifferentialDelayMemberStatus") ||
                         Flag(statistic_, "FastestDifferentialDelayMemberStatus");
    evaluate("MaximumDifferentialDelay", bounded ? C::PendingDone : C::Pending);
    const bool group = group_ && group_->GetMemberCount() > 1;
    evaluate("MaximumDifferentialDelay", group ? C::ApplicablePending : C::Unapplicable);
    return LayerStatisticRules::UpdateExtraMemberStates(subject, argument) || changed;
}
