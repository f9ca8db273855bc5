#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

// The GFP global layer's interfaces: their tables, and each made known to the
// process with its base, so that the type library names the base and the
// interface can be called from another process.
#define QUOR_GFP_GLOBAL_INTERFACES \
    IGfpConfigurationRx, IGfpConfigurationTx, IGfpInjection, IGfpStatisticRx, IGfpStatisticTx, IGfpOhStatisticRx
QUOR_LAYER_EACH(QUOR_LAYER_TABLE, QUOR_GFP_GLOBAL_INTERFACES)
const LayerMarshalledInterfaces<QUOR_GFP_GLOBAL_INTERFACES> kGfpGlobalInterfaces;
