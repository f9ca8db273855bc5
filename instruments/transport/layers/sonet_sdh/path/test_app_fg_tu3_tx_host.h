#pragma once
// The TU-3 foreground transmitter "SdhTu3FGTx" (75): its path injection
// (trace, B3 and REI errors, alarms) and its overhead bytes with the C2
// label, each with its path controller and COM object. The label follows
// the payload below it.
#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_injection.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/path_labelled_application.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"

namespace tu3_tx {

enum Part : std::uint8_t { Injection, Overhead };

// The injection carries alarm injection too.
inline std::unique_ptr<DbObject> MakeInjection(const DbObjectIdentifier& identifier) {
    return std::make_unique<DbBasePathInjection>(identifier, true);
}
// The overhead controller watches the injection: J1 follows its trace.
inline std::unique_ptr<LayerControl> MakeOverheadControl(const LayerContext& layer, std::size_t, std::size_t) {
    return std::make_unique<LayerController<SCtrlBasePathOhInjection>>(
        static_cast<DbBasePathOhInjection&>(layer.records.At(Overhead)),
        static_cast<DbBasePathInjection&>(layer.records.At(Injection)), layer.parameters);
}

inline constexpr LayerPart kParts[] = {
    {"Injection", LayerRole::Injection, MakeInjection, {},
     MakeLayerControlOf<SCtrlBasePathInjection, DbBasePathInjection>,
     MakeLayerComOf<quor::transport::ComTu3Injection>},
    {"OhInjection", LayerRole::Injection, MakeLayerRecord<DbBasePathOhInjection>, {}, MakeOverheadControl,
     MakeLayerComOf<quor::transport::ComTu3OhInjection>},
};
inline constexpr std::uint8_t kJoin[] = {Injection, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));
inline constexpr char kName[] = "TestAppFgTu3TxHost";
inline constexpr char kRefusal[] = "TestAppFgTu3TxHost::Lower layer mapping not supported";

}  // namespace tu3_tx

// The payloads below are those of the receiver.
class TestAppFgTu3TxHost
    : public PathLabelledApplication<ApfTestApplication, SCtrlBasePathOhInjection, tu3_tx::Overhead,
                                     tu3_rx::kChildLabels, tu3_tx::kName, tu3_tx::kRefusal> {
public:
    explicit TestAppFgTu3TxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhTu3FGTx", 75))
        : PathLabelledApplication(identifier, tu3_tx::kLayer) {}

    // The path is the first of the line's rates; once attached, the
    // injection writes its default 64-byte trace by the own Mapping.
    void JoinTestStructure(TestCaseHandler* handler) override {
        DbAccessKey key(&GetDbManager());
        Path().SetLayerIndex(0);
        PathLabelledApplication::JoinTestStructure(handler);
        Path().SetDefaultTraces();
    }

    DbBasePathInjection& GetInjection() const { return Get<DbBasePathInjection>(tu3_tx::Injection); }
    DbBasePathOhInjection& GetOhInjection() const { return Get<DbBasePathOhInjection>(tu3_tx::Overhead); }

private:
    SCtrlBasePathInjection& Path() const { return GetController<SCtrlBasePathInjection>(tu3_tx::Injection); }
};
