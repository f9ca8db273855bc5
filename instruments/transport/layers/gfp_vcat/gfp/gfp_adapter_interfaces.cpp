#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_interfaces.h"

// The GFP framed adapter's interfaces: their tables, and each made known to the
// process with its base, so that the type library names the base and the
// interface can be called from another process.
#define QUOR_GFP_ADAPTER_INTERFACES IGfpFAdapterStatisticRx, IGfpFAdapterStatisticTx, IGfpFAdapterConfigurationTx
QUOR_LAYER_EACH(QUOR_LAYER_TABLE, QUOR_GFP_ADAPTER_INTERFACES)
const LayerMarshalledInterfaces<QUOR_GFP_ADAPTER_INTERFACES> kGfpAdapterInterfaces;
