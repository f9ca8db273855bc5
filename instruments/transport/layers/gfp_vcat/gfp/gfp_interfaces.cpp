#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

QUOR_LAYER_TABLE(IGfpConfigurationRx)
QUOR_LAYER_TABLE(IGfpConfigurationTx)
QUOR_LAYER_TABLE(IGfpInjection)
QUOR_LAYER_TABLE(IGfpStatisticRx)
QUOR_LAYER_TABLE(IGfpStatisticTx)
QUOR_LAYER_TABLE(IGfpOhStatisticRx)
