#pragma once
// The receive group "VcgRx" (118), on the plain test application (no
// service-disruption triggers) with no coupling processor: its
// configuration, its statistics and its members' expected sequence
// indicators with the delay settings, each with its controller and its COM
// object. Its keys stay when it leaves the test, and so does its injection
// controller, so that its table keeps following the members.
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_configuration_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_configuration.h"
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_application.h"

namespace vcg_rx {

enum Part : std::uint8_t { Configuration, Statistic, Injection };

inline constexpr LayerControlRows kConfigurationRows{.name = "VcgConfigurationRx"};
inline constexpr LayerControlRows kStatisticRows{.name = "VcgStatisticRx"};
inline constexpr LayerControlRows kInjectionRows{.name = "VcgInjectionRx"};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::Configuration, MakeLayerRecord<DbVcgConfigurationRx>, {},
     MakeLayerRulesOf<SCtrlVcgConfigurationRx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComVcgConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbVcgStatisticRx>, {},
     MakeLayerRulesOf<SCtrlVcgStatisticRx, kStatisticRows>, MakeLayerComOf<quor::transport::ComVcgStatisticRx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbVcgInjectionRx>, {},
     MakeLayerRulesOf<SCtrlVcgInjectionRx, kInjectionRows>, MakeLayerComOf<quor::transport::ComVcgInjectionRx>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {}, kVcgGroupRelations};
static_assert(CheckLayerParts(kLayer));

}  // namespace vcg_rx

class TestAppVcgRxHost : public VcgGroupApplication {
public:
    explicit TestAppVcgRxHost(const ApfIdentifier& identifier = ApfIdentifier("VcgRx", 118))
        : VcgGroupApplication(identifier, vcg_rx::kLayer) {}

    void LeaveTestStructure() override {
        TestCaseHandler* handler = GetTestStructure();
        VcgGroupApplication::LeaveTestStructure();
        if (handler) GetController<SCtrlVcgInjectionRx>(vcg_rx::Injection).AttachApplication(handler);
    }

    DbVcgConfigurationRx& GetConfiguration() const { return Get<DbVcgConfigurationRx>(vcg_rx::Configuration); }
    DbVcgStatisticRx& GetStatistic() const { return Get<DbVcgStatisticRx>(vcg_rx::Statistic); }
    DbVcgInjectionRx& GetInjection() const { return Get<DbVcgInjectionRx>(vcg_rx::Injection); }
};
