#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

QUOR_LAYER_TABLE(ILopInjection)
QUOR_LAYER_TABLE(ILowOrderOhInjection)
QUOR_LAYER_TABLE(ILopInjectionRx)
QUOR_LAYER_TABLE(ILopStatisticRx)
QUOR_LAYER_TABLE(ILowOrderOhStatisticRx)
