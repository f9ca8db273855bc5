#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_interfaces.h"

// The VCAT group member's interfaces: their tables, and each made known to the
// process with its base, so that the type library names the base and the
// interface can be called from another process.
#define QUOR_VCG_MEMBER_INTERFACES IVcgMemberInjection, IVcgMemberInjectionRx, IVcgMemberStatisticRx
QUOR_LAYER_EACH(QUOR_LAYER_TABLE, QUOR_VCG_MEMBER_INTERFACES)
const LayerMarshalledInterfaces<QUOR_VCG_MEMBER_INTERFACES> kVcgMemberInterfaces;
