/*
 * Turns three yes-or-no answers into six flags, each answer setting one flag and clearing its
 * opposite.
 */
#include "instruments/transport/database/state/sctrl_inject.h"

SCtrlInject::SCtrlInjectCondition SCtrlInject::GetCondition() {
    SCtrlInjectCondition condition;
    const bool supported = IsSupported();
    const bool applicable = IsApplicable();
    const bool read_only = IsReadOnly();
    condition.Set(SCtrlCondition::Supported, supported);
    condition.Set(SCtrlCondition::Unsupported, !supported);
    condition.Set(SCtrlCondition::ApplicableEditable, applicable);
    condition.Set(SCtrlCondition::Unapplicable, !applicable);
    // Unlike in SCtrlConfig, editable is simply the opposite of read-only.
    condition.Set(SCtrlCondition::Editable, !read_only);
    condition.Set(SCtrlCondition::ReadOnly, read_only);
    return condition;
}
