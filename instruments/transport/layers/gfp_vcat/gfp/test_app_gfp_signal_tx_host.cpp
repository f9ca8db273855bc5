/*
 * Gives each controller that needs one its source before the base join runs, so joining starts
 * with the parent's configuration already bound.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"

void TestAppGfpSignalTxHost::JoinTestStructure(TestCaseHandler* handler) {
    using namespace gfp_signal_tx;
    DbGfpGlobalConfigurationCoupled* global = ParentGfpConfiguration<TestAppGfpGlobalTxHost>(*this);
    GfpSignalConfigurationControl::Of(Controls(), Configuration).Bind(global);
    GfpSignalInjectionControl::Of(Controls(), Injection).Bind(global, &GetFeedback());
    // There is one overhead controller per frame kind, so each is bound separately.
    for (std::size_t frame = 0; frame < std::size(kFrames); ++frame)
        static_cast<GfpSignalOhInjectionControl&>(*Controls().At(Overhead, frame)).Bind(global);
    ApfLayerApplication::JoinTestStructure(handler);
}
