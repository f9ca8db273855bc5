#include "instruments/transport/layers/gfp_vcat/vcg/vcg_interfaces.h"

QUOR_LAYER_TABLE(IVcgConfigurationRx)
QUOR_LAYER_TABLE(IVcgConfigurationTx)
QUOR_LAYER_TABLE(IVcgStatisticRx)
QUOR_LAYER_TABLE(IVcgInjectionRx)
QUOR_LAYER_TABLE(IVcgInjection)
