#pragma once
// The GFP global receiver "GfpRx" (110), on the plain test application (no
// service-disruption triggers): the configuration both directions share,
// the GFP statistics and the received header fields of data, management
// and reserved frames, each with its controller and its COM object. Its
// own rules are those of the configuration's controller: it follows the
// test's state from join to leave, and learns from the GFP-F adapter below
// whether a client layer is attached.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_configuration_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_oh_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_global_configuration_control.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_oh_statistic_rx.h"

using SCtrlGfpGlobalStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;

namespace gfp_rx {

enum Part : std::uint8_t { Configuration, Statistic, Overhead };

inline constexpr const char* kFrames[] = {"data", "mgt", "reserved"};
inline constexpr LayerFamily kFrameFamily{.attribute = "frame", .values = kFrames};
inline constexpr LayerControlRows kStatisticRows{.name = "GfpGlobalStatisticRx"};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbGfpGlobalConfigurationRx>, {},
     MakeGfpGlobalConfigurationControl, MakeLayerComOf<quor::transport::ComGfpConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpGlobalStatisticRx>, {},
     MakeLayerRulesOf<SCtrlGfpGlobalStatisticRx, kStatisticRows>, MakeLayerComOf<quor::transport::ComGfpStatisticRx>},
    {"OhStatistic", LayerRole::Statistic, MakeLayerRecord<DbGfpGlobalOhStatisticRx>, kFrameFamily,
     MakeLayerRulesOf<SCtrlGfpGlobalOhStatisticRx, gfp_oh::kRows>, MakeLayerComOf<quor::transport::ComGfpOhStatisticRx>},
};
inline constexpr std::uint8_t kJoin[] = {Configuration, Statistic, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_rx

class TestAppGfpGlobalRxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpGlobalRxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpRx", 110))
        : ApfLayerApplication(identifier, gfp_rx::kLayer) {}

    DbGfpGlobalConfigurationRx& GetConfiguration() const {
        return Get<DbGfpGlobalConfigurationRx>(gfp_rx::Configuration);
    }
    DbGfpGlobalStatisticRx& GetStatistic() const { return Get<DbGfpGlobalStatisticRx>(gfp_rx::Statistic); }
    // Frame 0 data, 1 management, 2 reserved.
    DbGfpGlobalOhStatisticRx& GetOhStatistic(std::size_t frame) const {
        return Get<DbGfpGlobalOhStatisticRx>(gfp_rx::Overhead, frame);
    }
    // Whether a client layer is attached below this direction's GFP-F adapter.
    void SetClientAttached(bool attached) { GfpGlobalConfigurationControl::Of(Controls()).SetClientAttached(attached); }
};
