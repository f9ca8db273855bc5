#pragma once
// The low-order path receiver "SdhLpRx" (80): what it expects (J2 trace,
// V5 label, TIM and PLM monitoring), its statistics and received overhead,
// each with its controller and COM object, and the error performance
// records of G.828 and M.2101 at both ends. The expected label follows
// the payload below it.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_low_order_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace lp_rx {

inline constexpr LayerPart kParts[] = {
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbLpStatisticRx>, {},
     MakeLayerRulesOf<SCtrlLpStatisticRx, kStatisticRows>, MakeLayerComOf<quor::transport::ComLopStatisticRx>},
    {"OhStatistic", LayerRole::Statistic, MakeLayerRecord<DbLpOhStatisticRx>, {},
     MakeLayerRulesOf<SCtrlLpOhStatisticRx, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComLowOrderOhStatisticRx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbLpInjectionRx>, {},
     MakeLayerRulesOf<SCtrlLpInjectionRx, kInjectionRows>, MakeLayerComOf<quor::transport::ComLopInjectionRx>},
    EpmsPart<4>("EpmsStatistic"),
};
inline constexpr std::uint8_t kRoleOrder[] = {Injection, Statistic, Overhead, Epms};
inline constexpr std::uint8_t kJoin[] = {Statistic, Injection, Overhead, Epms, kLayerBaseStep};
inline constexpr std::uint8_t kReset[] = {Injection, Statistic, Overhead, Epms};
inline constexpr std::uint8_t kEnter[] = {Injection, Statistic, Overhead, Epms, kLayerBaseStep};
inline constexpr LayerDescription kLayer{
    kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin, .reset = kReset, .enter = kEnter, .remove = kEnter}};
static_assert(CheckLayerParts(kLayer));
inline constexpr char kName[] = "TestAppLpRxHost";

}  // namespace lp_rx

// The payloads below are those of the transmitter: every Mapping has a label.
class TestAppLpRxHost
    : public PathLabelledApplication<ApfTestApplicationRx, SCtrlLpInjectionRx, lp_rx::Injection, lp_tx::kChildLabels,
                                     lp_rx::kName, lp_rx::kName> {
public:
    explicit TestAppLpRxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhLpRx", 80))
        : PathLabelledApplication(identifier, lp_rx::kLayer) {}

    DbLpStatisticRx& GetStatistic() const { return Get<DbLpStatisticRx>(lp_rx::Statistic); }
    DbLpOhStatisticRx& GetOhStatistic() const { return Get<DbLpOhStatisticRx>(lp_rx::Overhead); }
    DbLpInjectionRx& GetInjection() const { return Get<DbLpInjectionRx>(lp_rx::Injection); }
};
