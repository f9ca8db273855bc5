/*
 * Expands the layer-table macro once for each of the four E4 interfaces.
 */
#include "instruments/transport/layers/pdh/e4/e4_interfaces.h"

QUOR_LAYER_TABLE(IE4ConfigurationTx)
QUOR_LAYER_TABLE(IE4Injection)
QUOR_LAYER_TABLE(IE4ConfigurationRx)
QUOR_LAYER_TABLE(IE4StatisticRx)
