// The member layer's classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_statistic_rx.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComVcgMemberInjection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComVcgMemberInjectionRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComVcgMemberStatisticRx, kLayerNoHelps)

const quor::transport::PirrowTypeLibraryPart kVcgMemberEnumerations{LayerEnums<EVcgMemberAlarmType>::Add};
