/*
 * Expands the method tables of the four E3 interfaces, one per interface.
 */
#include "instruments/transport/layers/pdh/e3/e3_interfaces.h"

QUOR_LAYER_TABLE(IE3ConfigurationTx)
QUOR_LAYER_TABLE(IE3Injection)
QUOR_LAYER_TABLE(IE3ConfigurationRx)
QUOR_LAYER_TABLE(IE3StatisticRx)
