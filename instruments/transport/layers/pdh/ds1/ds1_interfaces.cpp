/*
 * Expands the table macro once for each of the four DS1 interfaces.
 */
#include "instruments/transport/layers/pdh/ds1/ds1_interfaces.h"

QUOR_LAYER_TABLE(IDs1ConfigurationTx)
QUOR_LAYER_TABLE(IDs1Injection)
QUOR_LAYER_TABLE(IDs1ConfigurationRx)
QUOR_LAYER_TABLE(IDs1StatisticRx)
