#pragma once
// The TU-3 foreground transmitter "SdhTu3FGTx" (75): its path injection
// (trace, B3 and REI errors, alarms) and its overhead bytes with the C2
// label, each with its path controller and COM object. The label follows
// the payload below it.
#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/database/state/sctrl_base_path_injection.h"
#include "instruments/transport/database/state/sctrl_base_path_oh_injection.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/path_child_labels.h"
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
inline constexpr std::uint8_t kJoin[] = {Injection, Overhead, kLayerCompositeStep, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace tu3_tx

class TestAppFgTu3TxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppFgTu3TxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhTu3FGTx", 75))
        : ApfLayerApplication(identifier, tu3_tx::kLayer) {}

    // The path is the first of the line's rates; once attached, the
    // injection writes its default 64-byte trace by the own Mapping.
    void JoinTestStructure(TestCaseHandler* handler) override {
        DbAccessKey key(&GetDbManager());
        Path().SetLayerIndex(0);
        ApfLayerApplication::JoinTestStructure(handler);
        Path().SetDefaultTraces();
    }
    // The child is not kept; ExceptionNotSupportedError for a payload the
    // TU-3 does not carry, the label kept.
    void AddChildApplication(ApfTestApplication* child) override {
        DbAccessKey key(&GetDbManager());
        Overhead().SetPathSignalLabel(ChildLabel(tu3_rx::kChildLabels, *child,
                                                 "TestAppFgTu3TxHost::Lower layer mapping not supported",
                                                 "TestAppFgTu3TxHost"));
    }
    void RemoveChildApplication(ApfTestApplication*) override {
        DbAccessKey key(&GetDbManager());
        Overhead().SetPathSignalLabel(0);
    }

    DbBasePathInjection& GetInjection() const { return Get<DbBasePathInjection>(tu3_tx::Injection); }
    DbBasePathOhInjection& GetOhInjection() const { return Get<DbBasePathOhInjection>(tu3_tx::Overhead); }

private:
    SCtrlBasePathInjection& Path() const { return GetController<SCtrlBasePathInjection>(tu3_tx::Injection); }
    SCtrlBasePathOhInjection& Overhead() const {
        return GetController<SCtrlBasePathOhInjection>(tu3_tx::Overhead);
    }
};
