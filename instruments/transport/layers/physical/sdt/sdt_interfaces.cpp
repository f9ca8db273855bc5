/*
 * Expands the layer table macro once for each of the interfaces.
 */
#include "instruments/transport/layers/physical/sdt/sdt_interfaces.h"

QUOR_LAYER_TABLE(ISdtConfigurationRx)
QUOR_LAYER_TABLE(ISdtStatisticRx)
QUOR_LAYER_TABLE(ISdtInjectionRx)
