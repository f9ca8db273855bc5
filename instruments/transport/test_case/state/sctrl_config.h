#pragma once
// The family of configuration controllers: editable or read-only by their
// own questions.
#include "instruments/transport/test_case/state/sctrl_base_context.h"

class SCtrlConfig : public SCtrlBaseContext {
public:
    class SCtrlConfigCondition : public SCtrlCondition {};

    using SCtrlBaseContext::SCtrlBaseContext;

    virtual bool IsSupported() { return true; }
    virtual bool IsApplicable() { return false; }
    virtual bool IsReadOnly() { return false; }
    virtual bool IsEditable() { return false; }
    // Each question once, in order.
    virtual SCtrlConfigCondition GetCondition();
};
