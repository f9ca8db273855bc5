#pragma once
// The low-order path foreground transmitter "SdhLpFGTx" (78): its
// injection (J2 trace, BIP-2 and REI errors, alarms) and its overhead
// bytes with the V5 label, each with its controller and COM object. The
// label follows the payload below it.
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_low_order_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/sctrl_lp_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/path_labelled_application.h"

namespace lp_tx {

inline constexpr LayerPart kParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbLpInjection>, {},
     MakeLayerRulesOf<SCtrlLpInjection, kInjectionRows>, MakeLayerComOf<quor::transport::ComLopInjection>},
    {"OhInjection", LayerRole::Injection, MakeLayerRecord<DbLpOhInjection>, {},
     MakeLayerRulesOf<SCtrlLpOhInjection, kOverheadRows>, MakeLayerComOf<quor::transport::ComLowOrderOhInjection>},
};
inline constexpr std::uint8_t kJoin[] = {Injection, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

// The V5 label of the payload below: asynchronous (39 to 44), a test
// signal (48), else unequipped.
inline constexpr PathChildLabel kChildLabelRows[] = {{39, 44, 2}, {48, 48, 6}};
inline constexpr PathChildLabels kChildLabels{kChildLabelRows, 0};
inline constexpr char kName[] = "TestAppFgLpTxHost";

}  // namespace lp_tx

// Every Mapping has a label: nothing is refused.
class TestAppFgLpTxHost : public PathLabelledApplication<ApfTestApplication, SCtrlLpOhInjection, lp_tx::Overhead,
                                                         lp_tx::kChildLabels, lp_tx::kName, lp_tx::kName> {
public:
    explicit TestAppFgLpTxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhLpFGTx", 78))
        : PathLabelledApplication(identifier, lp_tx::kLayer) {}

    DbLpInjection& GetInjection() const { return Get<DbLpInjection>(lp_tx::Injection); }
    DbLpOhInjection& GetOhInjection() const { return Get<DbLpOhInjection>(lp_tx::Overhead); }
};
