/*
 * Expands the layer table macro for the error performance counters' interface.
 */
#include "instruments/transport/layers/epms/epms_interfaces.h"

QUOR_LAYER_TABLE(IEpmsStatisticRx)
