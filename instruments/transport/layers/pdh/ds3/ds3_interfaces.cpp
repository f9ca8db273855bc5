/*
 * Expands the shared table macro once for each DS3 interface.
 */
#include "instruments/transport/layers/pdh/ds3/ds3_interfaces.h"

QUOR_LAYER_TABLE(IDs3ConfigurationTx)
QUOR_LAYER_TABLE(IDs3Injection)
QUOR_LAYER_TABLE(IDs3ConfigurationRx)
QUOR_LAYER_TABLE(IDs3StatisticRx)
