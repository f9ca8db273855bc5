/*
 * Turns a statistics controller's four answers into the flags that drive its state.
 */
#include "instruments/transport/test_case/state/sctrl_statistic.h"

SCtrlStatistic::SCtrlStatsCondition SCtrlStatistic::GetCondition() {
    SCtrlStatsCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool pending = IsPending();
    const bool done = IsPendingDone();
    // Supported, applicable and done without pending leads from Unapplicable through Pending to
    // ReadOnly.
    condition.SetFromAnswers(supported, applicable, SCtrlCondition::ApplicablePending, pending,
                             SCtrlCondition::Pending, done, SCtrlCondition::PendingDone);
    return condition;
}
