#pragma once
// The GFP channel receiver "GfpSignalRx" (112), on the plain test
// application: the channel configuration, coupled to the transmitter's,
// and the channel statistics, each with its controller and its COM
// object. Its own rule: before it joins, the configuration's controller is
// bound to its parent's GFP global configuration, whose extension mode
// decides whether the channel identifier applies.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_configuration.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_statistic.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_controls.h"

class TestAppGfpGlobalRxHost;
using SCtrlGfpSignalStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;

namespace gfp_signal_rx {

enum Part : std::uint8_t { Configuration, Statistic };

inline constexpr LayerControlRows kStatisticRows{.name = "GfpSignalStatisticRx"};
inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbGfpSignalConfigurationRx>, {},
     MakeGfpSignalConfigurationControl, MakeLayerComOf<quor::transport::ComGfpChannelConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpSignalStatisticRx>, {},
     MakeLayerRulesOf<SCtrlGfpSignalStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComGfpChannelStatisticRx>},
};
inline constexpr std::uint8_t kJoin[] = {Configuration, Statistic, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_signal_rx

class TestAppGfpSignalRxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpSignalRxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpSignalRx", 112))
        : ApfLayerApplication(identifier, gfp_signal_rx::kLayer) {}

    void JoinTestStructure(TestCaseHandler* handler) override {
        GfpSignalConfigurationControl::Of(Controls(), gfp_signal_rx::Configuration).Bind(ParentGfpConfiguration<TestAppGfpGlobalRxHost>(*this));
        ApfLayerApplication::JoinTestStructure(handler);
    }

    DbGfpSignalConfigurationRx& GetConfiguration() const {
        return Get<DbGfpSignalConfigurationRx>(gfp_signal_rx::Configuration);
    }
    DbGfpSignalStatisticRx& GetStatistic() const { return Get<DbGfpSignalStatisticRx>(gfp_signal_rx::Statistic); }
};
