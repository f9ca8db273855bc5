#include <gtest/gtest.h>

#include "instruments/transport/database/state/tests/state_codes.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_fixture.h"

namespace {

using namespace state_codes;

// The adapter receiver below a channel receiver below a GFP global
// receiver, in a through-mode test.
class GfpFAdapterRxTest : public GfpChildTest<TestAppGfpFAdapterRxHost, TestAppGfpGlobalRxHost> {
protected:
    GfpFAdapterRxTest() {
        TestParameters().SetTestMode(TestModeThroughMode);
        channel.SetParentApplication(&parent);
        host.SetParentApplication(&channel);
        JoinAndMount();
    }
    std::size_t Identifiers() const { return parent.GetConfiguration().CdfUpi().GetValidValues().size(); }

    TestAppGfpSignalRxHost channel;
    ApfTestApplication pattern{ApfIdentifier("PtrnGfpRx_1", 98)};
    ApfTestApplication ethernet{ApfIdentifier("ExtEthRx", 1)};
};

TEST_F(GfpFAdapterRxTest, AClientBelowRestrictsTheGlobalIdentifiersAndAPatternLeavesTheStatisticsUnsupported) {
    EXPECT_EQ(host.GetStatistic().GetState(), U) << "no client yet";
    EXPECT_EQ(Identifiers(), 11u);
    host.AddChildApplication(&pattern);
    EXPECT_EQ(Identifiers(), 1u);
    EXPECT_EQ(host.GetStatistic().GetState(), U);
    host.RemoveChildApplication(&pattern);
    EXPECT_EQ(Identifiers(), 11u);
    host.AddChildApplication(&ethernet);
    EXPECT_EQ(host.GetStatistic().GetState(), PE);
    CComPtr<ICounter> counter;
    EXPECT_EQ(Find<IGfpFAdapterStatisticRx>("Statistic")->GetCounter(static_cast<EGfpFAdapterCounterTypeRx>(-1),
                                                                      &counter.p),
              S_OK)
        << "one counter, whatever the type";
    host.RemoveChildApplication(&ethernet);
}

TEST_F(GfpFAdapterRxTest, AGrandparentOfAnotherKindIsNotCalledAndSaysWhy) {
    host.SetParentApplication(&parent);
    host.AddChildApplication(&ethernet);
    EXPECT_TRUE(quor::win::wait_for_trace("GfpFAdapterRx: no GFP global grandparent of its direction", 0));
    EXPECT_EQ(Identifiers(), 11u);
    host.RemoveChildApplication(&ethernet);
}

}  // namespace
