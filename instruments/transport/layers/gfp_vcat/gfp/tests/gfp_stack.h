#pragma once
// The six GFP layers of one channel as the test tree places them, over a
// database application and its test: each started at its path, each
// channel below its GFP global layer, each adapter below its channel and
// the external Ethernet interface (a plain application standing in) below
// each adapter; the test's state at the test tree. Stopped in reverse.
// `GfpTestRig` is such an application and test, for a program without the
// test framework (layer_start.h).
#include <string>

#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/test_case/db_test_state.h"

namespace gfp_testing {

using layer_testing::MakeLayer;
using layer_testing::StopLayer;

using GfpTestRig = layer_testing::LayerTestRig;

class GfpStack {
public:
    static inline const std::string kRx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au4[@id='1']/Gfp/";
    static inline const std::string kTx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/Au4[@id='1']/Gfp/";
    static inline const std::string kChannel = "GfpChannel/";
    static inline const std::string kAdapter = "GfpChannel/GfpFAdapter/";

    GfpStack(app_testing::DatabaseApplication& application, DbOwner& owner, TestCaseHandler& handler)
        : manager_(application.manager) {
        manager_.Register(&state, false);
        state.RegisterOwner(&owner);
        state.TestState().Set(TestStateTestTree);
        state.Update();
        const struct {
            ApfTestApplication* layer;
            std::string path;
        } layers[] = {{&global_rx, kRx},           {&global_tx, kTx},           {&channel_rx, kRx + kChannel},
                      {&channel_tx, kTx + kChannel}, {&adapter_rx, kRx + kAdapter}, {&adapter_tx, kTx + kAdapter}};
        // Related before they join, as the tree relates them: a channel's
        // controllers are bound to its parent's records at join.
        for (const auto& each : layers) MakeLayer(*each.layer, application, owner);
        channel_rx.SetParentApplication(&global_rx);
        channel_tx.SetParentApplication(&global_tx);
        adapter_rx.SetParentApplication(&channel_rx);
        adapter_tx.SetParentApplication(&channel_tx);
        for (const auto& each : layers) {
            each.layer->JoinTestStructure(&handler);
            each.layer->Mount(each.path, 0);
        }
        adapter_rx.AddChildApplication(&ethernet_rx);
        adapter_tx.AddChildApplication(&ethernet_tx);
    }
    ~GfpStack() {
        adapter_tx.RemoveChildApplication(&ethernet_tx);
        adapter_rx.RemoveChildApplication(&ethernet_rx);
        ApfTestApplication* const children[] = {&adapter_tx, &adapter_rx, &channel_tx, &channel_rx};
        for (ApfTestApplication* layer : children) {
            layer->ClearParentApplication();
            StopLayer(*layer);
        }
        StopLayer(global_tx);
        StopLayer(global_rx);
        manager_.Unregister(&state);
    }
    GfpStack(const GfpStack&) = delete;
    GfpStack& operator=(const GfpStack&) = delete;

    DbTestState state{DbObjectIdentifier("TestCaseHandler", "State")};
    TestAppGfpGlobalRxHost global_rx;
    TestAppGfpGlobalTxHost global_tx;
    TestAppGfpSignalRxHost channel_rx;
    TestAppGfpSignalTxHost channel_tx;
    TestAppGfpFAdapterRxHost adapter_rx;
    TestAppGfpFAdapterTxHost adapter_tx;
    ApfTestApplication ethernet_rx{ApfIdentifier("ExternalEthernetRx", 116)};
    ApfTestApplication ethernet_tx{ApfIdentifier("ExternalEthernetTx", 115)};

private:
    DbManager& manager_;
};

}  // namespace gfp_testing
