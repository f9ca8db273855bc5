// The pointer adjustment classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_statistic_tx.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_NO_HELP(ComPointerAdjustmentStatisticRx)
QUOR_LAYER_CLASS_HELP(ComPointerAdjustmentInjection)
QUOR_LAYER_CLASS_HELP(ComPointerAdjustmentStatisticTx)
