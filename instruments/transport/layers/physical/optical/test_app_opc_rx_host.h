#pragma once
// The optical connector's receiver "OptConRx" (17): its statistics with
// their controller, triggers on the optical layer and COM object. It saves
// nothing and is not coupled to the transmitter.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"
#include "instruments/transport/layers/physical/optical/com_optical_connector.h"
#include "instruments/transport/layers/physical/optical/sctrl_opc_statistics.h"

namespace opc_rx {

enum Part : std::uint8_t { Statistic };
inline constexpr LayerControlRows kStatisticRows{.name = "OptConnStatsRx", .sdt = ESdtLayerOptical};
inline constexpr LayerPart kParts[] = {
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbOpConnStatisticRx>, {},
     MakeLayerRulesOf<SCtrlOpcStatisticsRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComOpticalConnectorStatisticRx>},
};
inline constexpr LayerDescription kLayer{kParts};
static_assert(CheckLayerParts(kLayer));

}  // namespace opc_rx

class TestAppOpcRxHost final : public LayerRemountApplication<ApfTestApplicationRx> {
public:
    explicit TestAppOpcRxHost(const ApfIdentifier& identifier = ApfIdentifier("OptConRx", 17))
        : LayerRemountApplication(identifier, opc_rx::kLayer) {}

    DbOpConnStatisticRx& GetStatistic() const { return Get<DbOpConnStatisticRx>(opc_rx::Statistic); }
};
