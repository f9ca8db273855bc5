#pragma once
// The GFP-F adapter receiver "GfpFAdapterRx" (114), on the plain test
// application: the statistics of the frames it discards, with its
// controller and its COM object. Its own rules: as a client layer is added
// below it, the statistics learn whether it is a test pattern and the GFP
// global receiver (its grandparent) that a client is attached; as it is
// removed, both forget it.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_client.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_f_adapter_statistic.h"

class TestAppGfpGlobalRxHost;

namespace gfp_adapter_rx {

enum Part : std::uint8_t { Statistic };

inline constexpr LayerControlRows kStatisticRows{.name = "GfpFAdapterStatisticRx"};
inline constexpr LayerPart kParts[] = {
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpFAdapterStatisticRx>, {},
     MakeLayerRulesOf<SCtrlGfpFAdapterStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComGfpFAdapterStatisticRx>},
};
inline constexpr std::uint8_t kJoin[] = {Statistic, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_adapter_rx

class TestAppGfpFAdapterRxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpFAdapterRxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpFAdapterRx", 114))
        : ApfLayerApplication(identifier, gfp_adapter_rx::kLayer) {}

    void AddChildApplication(ApfTestApplication* child) override {
        AddGfpAdapterClient<TestAppGfpGlobalRxHost>(
            *this, child, [&] { ApfLayerApplication::AddChildApplication(child); }, Statistics());
    }
    void RemoveChildApplication(ApfTestApplication* child) override {
        Statistics().ClearClient();
        TellGfpGlobalOfClient<TestAppGfpGlobalRxHost>(*this, false);
        ApfLayerApplication::RemoveChildApplication(child);
    }

    DbGfpFAdapterStatisticRx& GetStatistic() const {
        return Get<DbGfpFAdapterStatisticRx>(gfp_adapter_rx::Statistic);
    }

private:
    SCtrlGfpFAdapterStatisticRx& Statistics() const {
        return GetController<SCtrlGfpFAdapterStatisticRx>(gfp_adapter_rx::Statistic);
    }
};
