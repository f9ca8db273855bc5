#pragma once
// The low-order path receiver's expected trace and label, TIM and PLM
// monitoring, for a client, over the application's DbLpInjectionRx, which
// it owns; an expected trace is stored as it comes, whatever its length.
#include "instruments/transport/layers/common/layer_expected_trace_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

QUOR_LAYER_COM_CLASS_ON(LayerExpectedTraceCom, LopInjectionRx, DbLpInjectionRx, LayerTraceCheck::AsItComes)
