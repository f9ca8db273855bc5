/*
 * Turns four yes-or-no answers into the six flags of a statistic's condition, with pending in the
 * place that editing has for configurations.
 */
#include "instruments/transport/database/state/sctrl_statistic.h"

SCtrlStatistic::SCtrlStatsCondition SCtrlStatistic::GetCondition() {
    SCtrlStatsCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool pending = IsPending();
    const bool done = IsPendingDone();
    condition.Set(SCtrlCondition::Supported, supported);
    condition.Set(SCtrlCondition::Unsupported, !supported);
    condition.Set(SCtrlCondition::ApplicablePending, applicable);
    condition.Set(SCtrlCondition::Unapplicable, !applicable);
    // Done and pending are separate questions, so neither flag is derived from the other.
    condition.Set(SCtrlCondition::PendingDone, done);
    condition.Set(SCtrlCondition::Pending, pending);
    return condition;
}
