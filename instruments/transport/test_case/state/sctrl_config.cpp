/*
 * Turns a configuration controller's four answers into the flags that drive its state.
 */
#include "instruments/transport/test_case/state/sctrl_config.h"

SCtrlConfig::SCtrlConfigCondition SCtrlConfig::GetCondition() {
    SCtrlConfigCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool read_only = IsReadOnly();
    const bool editable = IsEditable();
    // Read-only and editable are independent answers, so both flags or neither may be set.
    condition.SetFromAnswers(supported, applicable, SCtrlCondition::ApplicableEditable, read_only,
                             SCtrlCondition::ReadOnly, editable, SCtrlCondition::Editable);
    return condition;
}
