#pragma once
// The section injections' defaults leave every type at its first value.
#include "instruments/transport/database/db_base_injection.h"

inline void ResetInjectionTypes(DbBaseInjection& injection) {
    injection.AlarmType().Set(0);
    injection.ManualErrorType().Set(0);
    injection.AutomatedErrorType().Set(0);
}
