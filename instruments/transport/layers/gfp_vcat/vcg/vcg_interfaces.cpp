#include "instruments/transport/layers/gfp_vcat/vcg/vcg_interfaces.h"

// The VCAT group's interfaces: their tables, and each made known to the process
// with its base, so that the type library names the base and the
// interface can be called from another process.
#define QUOR_VCG_INTERFACES IVcgConfigurationRx, IVcgConfigurationTx, IVcgStatisticRx, IVcgInjectionRx, IVcgInjection
QUOR_LAYER_EACH(QUOR_LAYER_TABLE, QUOR_VCG_INTERFACES)
const LayerMarshalledInterfaces<QUOR_VCG_INTERFACES> kVcgInterfaces;
