/*
 * Bounds the manual error count and the automated error rate at each reset, then keeps the rate's
 * ceiling in step with the automated error type at every evaluation.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_injection.h"

#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_injection.h"

namespace {

// The highest automated rate of each automated error type.
constexpr double kRateCeilings[] = {DbGfpGlobalInjection::kRateCorrectable, 0.01};

}  // namespace

SCtrlGfpGlobalInjection::SCtrlGfpGlobalInjection(const LayerControlRows& rows, const LayerContext& layer,
                                                 DbObject& record)
    : LayerInjectionRules(rows, layer, record), injection_(static_cast<DbGfpGlobalInjection&>(record)) {}

void SCtrlGfpGlobalInjection::ResetAndUpdate() {
    injection_.AmountOfManualErrors().SetMinimum(DbBaseInjection::kMinimumManualErrors);
    injection_.AmountOfManualErrors().SetMaximum(DbBaseInjection::kMaximumManualErrors);
    injection_.AutomatedErrorRate().SetMinimum(kMinimumRate);
    injection_.AutomatedErrorRate().SetMaximum(DbGfpGlobalInjection::kRateCorrectable);
    LayerInjectionRules::ResetAndUpdate();
}

bool SCtrlGfpGlobalInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const std::uint8_t type = injection_.AutomatedErrorType().GetValue();
    // A type past the table's end takes the first ceiling, so the index stays in bounds; type 1
    // gives 0.01.
    const double ceiling = kRateCeilings[type < std::size(kRateCeilings) ? type : 0];
    DbDataValidRange<double>& rate = injection_.AutomatedErrorRate();
    // Compared before the set, because the ceiling can move while the rate stays: with 0.001 set,
    // going from 0.1 to 0.01 sends nothing but still returns true.
    const bool changed = rate.GetMaximum() != ceiling;
    if (changed && rate.SetMaximum(ceiling).IsValueChanged()) injection_.Update();
    // The base stands first in the expression, as || would skip its evaluation whenever the
    // ceiling had changed.
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument) || changed;
}
