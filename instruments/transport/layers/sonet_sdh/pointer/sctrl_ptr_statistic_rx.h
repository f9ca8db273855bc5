#pragma once
// The controller of the received pointer statistics "PtrStatisticRx":
// unsupported by the pointer rule, unapplicable while the restrictive alarm
// is raised (read as this copy holds it), pending until the module's copy is
// valid, then read-only.
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_support.h"

inline bool PtrStatisticRxApplicable(DbPtrStatisticRx& statistic) { return !statistic.RestrictiveAlarm().GetValue(); }

class SCtrlPtrStatisticRx : public PointerStatisticControl<DbPtrStatisticRx, PtrStatisticRxApplicable> {
public:
    SCtrlPtrStatisticRx(DbPtrStatisticRx& statistic, DbAppParamBase& parameters)
        : PointerStatisticControl(statistic, parameters, "PtrStatisticRx") {}
};
