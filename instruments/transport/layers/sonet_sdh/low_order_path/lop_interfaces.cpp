/*
 * Expands the method tables of the low-order path's five interfaces.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

QUOR_LAYER_EACH(QUOR_LAYER_TABLE, ILopInjection, ILowOrderOhInjection, ILopInjectionRx, ILopStatisticRx,
                ILowOrderOhStatisticRx)
