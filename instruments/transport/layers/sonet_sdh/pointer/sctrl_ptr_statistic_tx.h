#pragma once
// The controller of the transmitted pointer statistics "PtrStatisticTx":
// unsupported by the pointer rule, always applicable, pending until the
// module's copy is valid, then read-only.
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_statistic_tx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_support.h"

inline bool PtrStatisticTxApplicable(DbPtrStatisticTx&) { return true; }

class SCtrlPtrStatisticTx : public PointerStatisticControl<DbPtrStatisticTx, PtrStatisticTxApplicable> {
public:
    SCtrlPtrStatisticTx(DbPtrStatisticTx& statistic, DbAppParamBase& parameters)
        : PointerStatisticControl(statistic, parameters, "PtrStatisticTx") {}
};
