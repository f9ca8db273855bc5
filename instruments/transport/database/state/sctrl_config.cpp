/*
 * Turns the controller's four yes-or-no answers into the six flags of a configuration's condition.
 */
#include "instruments/transport/database/state/sctrl_config.h"

SCtrlConfig::SCtrlConfigCondition SCtrlConfig::GetCondition() {
    SCtrlConfigCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool read_only = IsReadOnly();
    const bool editable = IsEditable();
    condition.Set(SCtrlCondition::Supported, supported);
    condition.Set(SCtrlCondition::Unsupported, !supported);
    condition.Set(SCtrlCondition::ApplicableEditable, applicable);
    condition.Set(SCtrlCondition::Unapplicable, !applicable);
    // Editable is asked for separately, not taken as the opposite of read-only, so both flags or
    // neither may be set.
    condition.Set(SCtrlCondition::Editable, editable);
    condition.Set(SCtrlCondition::ReadOnly, read_only);
    return condition;
}
