/*
 * Derives the display states of the delay members from the known flags and the group's member
 * count. The constructor resolves the names in kNames to record members once, and each update
 * walks those pointers, then judges the maximum, then runs the shared rules.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_statistic_rx.h"

#include <iterator>

#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_member_state.h"

namespace {

using C = SCtrlCondition;

// A name and the flag that says it is known, in the order of the names kept.
struct Known {
    const char* member;
    const char* flag;
};
// The order is bound to kFastest and kSlowest, which index names_ after it is filled in this
// order; the reference sits between them at 1.
constexpr Known kNames[] = {{"FastestDifferentialDelayMember", "FastestDifferentialDelayMemberStatus"},
                            {"DiffDelayReferenceMember", "DiffDelayReferenceMemberStatus"},
                            {"SlowestDifferentialDelayMember", "SlowestDifferentialDelayMemberStatus"}};
constexpr std::size_t kFastest = 0, kSlowest = 2;

// The cast is unchecked, so the name must exist in the record and T must be the type it was
// declared with.
template <class T>
T& MemberOf(DbObject& record, const char* name) {
    return static_cast<T&>(*record.FindMember(DbDataIdentifier(name)));
}

}  // namespace

SCtrlVcgStatisticRx::SCtrlVcgStatisticRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerStatisticRules(rows, layer, record),
      group_(dynamic_cast<DbVcgAppParam*>(&layer.parameters)),
      maximum_(MemberOf<DbDataBase>(record, "MaximumDifferentialDelay")) {
    // A name added to the table without enlarging the array stops the build here.
    static_assert(std::size(kNames) == std::tuple_size_v<decltype(names_)>);
    for (std::size_t i = 0; i < names_.size(); ++i)
        names_[i] = {&MemberOf<DbDataBase>(record, kNames[i].member), &MemberOf<DbData<bool>>(record, kNames[i].flag)};
}

bool SCtrlVcgStatisticRx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    bool changed = false;
    const auto evaluate = [&](DbDataBase& member, C::Flag condition) {
        changed |= EvaluateMember(*this, member, condition);
    };
    for (const Named& name : names_) evaluate(*name.member, name.known->GetValue() ? C::PendingDone : C::Pending);
    const bool bounded = names_[kSlowest].known->GetValue() || names_[kFastest].known->GetValue();
    evaluate(maximum_, bounded ? C::PendingDone : C::Pending);
    const bool group = group_ && group_->GetMemberCount() > 1;
    // A second condition on the same member, after the pending one. With one member 1 > 1 is
    // false, so the maximum is unapplicable whatever the flags say; the same holds without a
    // group.
    evaluate(maximum_, group ? C::ApplicablePending : C::Unapplicable);
    return LayerStatisticRules::UpdateExtraMemberStates(subject, argument) || changed;
}
