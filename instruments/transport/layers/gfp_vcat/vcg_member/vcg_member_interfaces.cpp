#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_interfaces.h"

QUOR_LAYER_TABLE(IVcgMemberInjection)
QUOR_LAYER_TABLE(IVcgMemberInjectionRx)
QUOR_LAYER_TABLE(IVcgMemberStatisticRx)
