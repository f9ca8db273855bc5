/*
 * Turns an injection controller's three answers into the flags that drive its state.
 */
#include "instruments/transport/test_case/state/sctrl_inject.h"

SCtrlInject::SCtrlInjectCondition SCtrlInject::GetCondition() {
    SCtrlInjectCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool read_only = IsReadOnly();
    // Exactly one of ReadOnly and Editable is set, since both come from one answer.
    condition.SetFromAnswers(supported, applicable, SCtrlCondition::ApplicableEditable, read_only,
                             SCtrlCondition::ReadOnly, !read_only, SCtrlCondition::Editable);
    return condition;
}
