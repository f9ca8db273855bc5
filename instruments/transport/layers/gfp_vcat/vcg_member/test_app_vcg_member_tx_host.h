#pragma once
// A transmit member "VcgMemberTx_n" (117 + 2n) of the transmit group: its
// "VcatInjection" with the sequence indicator it sends, its controller and
// its COM object, under the mount path + "VcatInjection".
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/sctrl_vcg_member_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_application.h"

namespace vcg_member_tx {

inline constexpr double kAlarmTypes[] = {0, 1, 2};
inline constexpr LayerValidSet kInjectionSets[] = {{"AlarmType", kAlarmTypes}};
inline constexpr LayerControlRows kInjectionRows{.name = "VcgMemberInjection", .valid_sets = kInjectionSets};

inline constexpr LayerPart kParts[] = {
    {"VcatInjection", LayerRole::Injection, MakeLayerRecord<DbVcgMemberInjection>, {},
     MakeLayerRulesOf<SCtrlVcgMemberInjection, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComVcgMemberInjection>},
};
inline constexpr LayerDescription kLayer{kParts};
static_assert(CheckLayerParts(kLayer));

}  // namespace vcg_member_tx

class TestAppVcgMemberTxHost : public VcgMemberApplication {
public:
    TestAppVcgMemberTxHost(const ApfIdentifier& identifier, ApfSubApplication* group)
        : VcgMemberApplication(identifier, vcg_member_tx::kLayer, group, 0) {}

    DbVcgMemberInjection& GetInjection() const { return Get<DbVcgMemberInjection>(0); }
};
