/*
 * Expands the table macro for the four E2 interfaces, in one translation unit.
 */
#include "instruments/transport/layers/pdh/e2/e2_interfaces.h"

QUOR_LAYER_TABLE(IE2ConfigurationTx)
QUOR_LAYER_TABLE(IE2Injection)
QUOR_LAYER_TABLE(IE2ConfigurationRx)
QUOR_LAYER_TABLE(IE2StatisticRx)
