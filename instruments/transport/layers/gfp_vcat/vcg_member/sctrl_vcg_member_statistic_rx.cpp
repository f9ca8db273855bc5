/*
 * Marks a receive member's differential delay and accepted SQ as pending while its alignment
 * cannot be relied on, and releases them afterwards. The three causes are read from the record by
 * name on each update, so nothing is remembered between updates.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/sctrl_vcg_member_statistic_rx.h"

#include "instruments/transport/layers/gfp_vcat/vcg/vcg_member_state.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_statistic_rx.h"

namespace {

// T must be the member's real value type and the name must exist: neither the cast nor the lookup
// result is checked.
template <class T>
const T& ValueOf(const DbObject& record, const char* member) {
    return static_cast<const DbData<T>&>(*record.FindMember(DbDataIdentifier(member))).GetValue();
}

}  // namespace

SCtrlVcgMemberStatisticRx::SCtrlVcgMemberStatisticRx(const LayerControlRows& rows, const LayerContext& layer,
                                                     DbObject& record)
    : LayerStatisticRules(rows, layer, record), statistic_(static_cast<DbVcgMemberStatisticRx&>(record)) {}

bool SCtrlVcgMemberStatisticRx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    if (!statistic_.IsValid()) return false;
    const bool held = ValueOf<bool>(statistic_, "AlarmLoaHardware") || ValueOf<bool>(statistic_, "AffectingPathAlarms") ||
                      ValueOf<AlarmContainer>(statistic_, "AlarmLom").GetCurrentState() == AlarmStatePresent;
    const SCtrlCondition::Flag condition = held ? SCtrlCondition::Pending : SCtrlCondition::PendingDone;
    bool changed = false;
    // The compound assignment does not short-circuit, so the second member is evaluated even if
    // the first changed.
    for (const char* member : {"DifferentialDelay", "AcceptedSequenceIndicator"})
        changed |= EvaluateMember(*this, *statistic_.FindMember(DbDataIdentifier(member)), condition);
    // The base call comes first so that a change above cannot skip it.
    return LayerStatisticRules::UpdateExtraMemberStates(subject, argument) || changed;
}
