/*
 * Describes a receive member as a table of two parts, from which the layer framework makes the
 * records, controllers and COM objects. The host class passes that table to VcgMemberApplication
 * and tells it which part holds the sequence indicator. Its typed getters reach the records by the
 * same part numbers.
 */
#pragma once
// A receive member "VcgMemberRx_n" (118 + 2n) of the receive group: its
// "VcatStatistic" and its "VcatInjection" with the sequence indicator it
// expects, each with its controller and its COM object, under the mount
// path + the record's name.
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/sctrl_vcg_member_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/sctrl_vcg_member_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_application.h"

namespace vcg_member_rx {

// These values index kParts, so their order must match its rows: Statistic is 0 and Injection is
// 1. The getters choose the record's type by them.
enum Part : std::uint8_t { Statistic, Injection };

// The alarm types the injection accepts. A client sees a list of three, and type 3 is refused.
inline constexpr double kAlarmTypes[] = {0, 1, 2};
inline constexpr LayerValidSet kInjectionSets[] = {{"AlarmType", kAlarmTypes}};
inline constexpr LayerControlRows kInjectionRows{.name = "VcgMemberInjectionRx", .valid_sets = kInjectionSets};
inline constexpr LayerControlRows kStatisticRows{.name = "VcgMemberStatisticRx"};

inline constexpr LayerPart kParts[] = {
    {"VcatStatistic", LayerRole::Statistic, MakeLayerRecord<DbVcgMemberStatisticRx>, {},
     MakeLayerRulesOf<SCtrlVcgMemberStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComVcgMemberStatisticRx>},
    {"VcatInjection", LayerRole::Injection, MakeLayerRecord<DbVcgMemberInjectionRx>, {},
     MakeLayerRulesOf<SCtrlVcgMemberInjectionRx, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComVcgMemberInjectionRx>},
};
inline constexpr LayerDescription kLayer{kParts};
static_assert(CheckLayerParts(kLayer));

}  // namespace vcg_member_rx

class TestAppVcgMemberRxHost : public VcgMemberApplication {
public:
    // Injection, row 1, tells the base where the sequence record is. The transmit host passes 0
    // because it has no statistics row.
    TestAppVcgMemberRxHost(const ApfIdentifier& identifier, ApfSubApplication* group)
        : VcgMemberApplication(identifier, vcg_member_rx::kLayer, group, vcg_member_rx::Injection) {}

    DbVcgMemberStatisticRx& GetStatistic() const { return Get<DbVcgMemberStatisticRx>(vcg_member_rx::Statistic); }
    DbVcgMemberInjectionRx& GetInjection() const { return Get<DbVcgMemberInjectionRx>(vcg_member_rx::Injection); }
};
