#pragma once
// The family of statistics controllers: applicable means pending until the
// results are there.
#include "instruments/transport/test_case/state/sctrl_base_context.h"

class SCtrlStatistic : public SCtrlBaseContext {
public:
    class SCtrlStatsCondition : public SCtrlCondition {};

    using SCtrlBaseContext::SCtrlBaseContext;

    virtual bool IsSupported() { return true; }
    virtual bool IsApplicable() { return false; }
    virtual bool IsPending() { return false; }
    virtual bool IsPendingDone() { return false; }
    // Each question once, in order.
    virtual SCtrlStatsCondition GetCondition();
};
