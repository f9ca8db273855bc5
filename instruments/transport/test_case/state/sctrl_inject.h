#pragma once
// The family of injection controllers: applicable means editable.
#include "instruments/transport/test_case/state/sctrl_base_context.h"

class SCtrlInject : public SCtrlBaseContext {
public:
    class SCtrlInjectCondition : public SCtrlCondition {};

    using SCtrlBaseContext::SCtrlBaseContext;

    virtual bool IsSupported() { return true; }
    virtual bool IsApplicable() { return false; }
    virtual bool IsReadOnly() { return false; }
    // Each question once, in order.
    virtual SCtrlInjectCondition GetCondition();
};
