// The group layer's classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_configuration_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_statistic_rx.h"

using namespace quor::transport;

// The two configurations go through the macro with a helps argument, here kLayerNoHelps; the
// injections and the statistic take the plain one. The constant at the end names the enumerations
// to add, so another one for clients belongs in its list.
QUOR_LAYER_CLASS_HELPS(ComVcgConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComVcgConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS(ComVcgInjection)
QUOR_LAYER_CLASS(ComVcgInjectionRx)
QUOR_LAYER_CLASS(ComVcgStatisticRx)

const quor::transport::PirrowTypeLibraryPart kVcgEnumerations{LayerEnums<EVcgMemberType, EVcgAlarmType>::Add};
