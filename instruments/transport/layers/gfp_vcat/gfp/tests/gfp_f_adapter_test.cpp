/*
 * Checks how the GFP-F adapters react to the client below them and the layers above them. Adding
 * or removing a client changes the adapter's own states and, through the grandparent, the list of
 * identifiers the GFP global configuration offers. On the transmit side the packet size also
 * follows the global extension mode and the channel's payload FCS flag. The fixtures therefore
 * build a chain of adapter, channel and global layer, and several tests break that chain to see
 * the adapter report it.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_fixture.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kOutOfRange;
using db_testing::kReadOnly;

// The adapter receiver below a channel receiver below a GFP global
// receiver, in a through-mode test.
class GfpFAdapterRxTest : public GfpChildTest<TestAppGfpFAdapterRxHost, TestAppGfpGlobalRxHost> {
protected:
    // The base fixture has already hung the host directly on the global receiver; here the channel
    // is put between them. The channel itself is neither started nor joined, as it serves only as
    // a link to the grandparent. Through mode is set before the join, so the full identifier list
    // is there from the start.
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

// Both clients are external to the adapter, but they act differently: the pattern cuts the
// identifiers from 11 to 1 and leaves the statistics unsupported, while Ethernet brings the
// statistics to pending. Removing the pattern brings all 11 identifiers back.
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

// With the channel bypassed, the global receiver is the adapter's parent and there is no
// grandparent to tell. The list therefore stays at 11 even with a client attached.
TEST_F(GfpFAdapterRxTest, AGrandparentOfAnotherKindIsNotCalledAndSaysWhy) {
    host.SetParentApplication(&parent);
    host.AddChildApplication(&ethernet);
    EXPECT_TRUE(quor::win::wait_for_trace("GfpFAdapterRx: no GFP global grandparent of its direction", 0));
    EXPECT_EQ(Identifiers(), 11u);
    host.RemoveChildApplication(&ethernet);
}

// The adapter transmitter below a channel transmitter below a GFP global
// transmitter, all three made, joined and mounted.
class GfpFAdapterTxTest : public GfpChildTest<TestAppGfpFAdapterTxHost, TestAppGfpGlobalTxHost> {
protected:
    // Unlike on the receive side, the channel is started as a real layer, because its
    // configuration record is one of the sources of the packet size limit.
    GfpFAdapterTxTest() {
        StartLayer(channel, "P/GfpChannel/");
        channel.SetParentApplication(&parent);
        host.SetParentApplication(&channel);
        JoinAndMount();
    }
    // The host is torn down while the channel it follows still exists; only then is the channel
    // stopped. The base destructors call TearDownHost again, so it has to bear repeated calls.
    ~GfpFAdapterTxTest() override {
        TearDownHost();
        StopLayer(channel);
    }
    CComPtr<IGfpFAdapterConfigurationTx> Configuration() { return Find<IGfpFAdapterConfigurationTx>("Configuration"); }
    DbGfpFAdapterConfigurationTx::Size& Size() { return host.GetConfiguration().InternalPacketSize(); }
    // Each change sent as the module would see it.
    void SetFrames(std::uint8_t extension, bool fcs) {
        // The two records are updated one after the other, so the adapter passes through an
        // intermediate limit when both settings change.
        parent.GetConfiguration().ExtensionMode().Set(extension);
        parent.GetConfiguration().Update();
        channel.GetConfiguration().Get(DbGfpSignalConfigurationCoupled::kDataPfi).Set(fcs);
        channel.GetConfiguration().Update();
    }
    std::size_t Identifiers() const { return parent.GetConfiguration().CdfUpi().GetValidValues().size(); }
    // The configuration's sends since the last call.
    int Sent() { return SentTo(application.platform, KeyHex(host.GetConfiguration())); }

    TestAppGfpSignalTxHost channel;
    ApfTestApplication pattern{ApfIdentifier("PtrnGfpTx_1", 99)};
    ApfTestApplication ethernet{ApfIdentifier("ExternalEthernetTx", 115)};
};

// The size belongs to pattern traffic: it can be edited with the pattern attached, but with
// Ethernet it is not applicable, and a put is refused and leaves 1500 in place.
TEST_F(GfpFAdapterTxTest, APatternClientMakesTheSizeEditableAndTheStatisticsUnsupported) {
    EXPECT_EQ(host.GetConfiguration().GetState(), U) << "no client yet";
    EXPECT_EQ(host.GetStatistic().GetState(), U);
    host.AddChildApplication(&pattern);
    EXPECT_EQ(host.GetConfiguration().GetState(), ED);
    EXPECT_EQ(State(host.GetConfiguration(), "InternalPacketSize"), ED);
    EXPECT_EQ(host.GetStatistic().GetState(), U);
    host.RemoveChildApplication(&pattern);

    host.AddChildApplication(&ethernet);
    EXPECT_EQ(State(host.GetConfiguration(), "InternalPacketSize"), NA);
    EXPECT_EQ(host.GetStatistic().GetState(), PE);
    EXPECT_EQ(Configuration()->put_InternalPacketSize(1), kReadOnly);
    EXPECT_EQ(Size().GetValue(), 1500u);
    CComPtr<ICounter> counter;
    EXPECT_EQ(Find<IGfpFAdapterStatisticTx>("Statistic")->GetCounter(static_cast<EGfpFAdapterCounterTypeTx>(1),
                                                                      &counter.p),
              S_OK)
        << "one counter, whatever the type";
    host.RemoveChildApplication(&ethernet);
}

TEST_F(GfpFAdapterTxTest, TheLargestPacketLosesFourBytesForTheExtensionHeaderAndFourForThePayloadFcs) {
    SetFrames(0, false);
    host.AddChildApplication(&pattern);
    EXPECT_EQ(Size().GetMaximum(), 65531u);
    ASSERT_EQ(Configuration()->put_InternalPacketSize(65530), S_OK);
    // The rows build on each other, since the reset to plain frames raises the limit but not the
    // value. The size starts at 65530 and is lowered to 65527 by the first row. The second row has
    // the same limit, so nothing is sent. The third lowers the limit to 65527 and then to 65523,
    // and only the second step moves the value, giving one send.
    const struct {
        std::uint8_t extension;
        bool fcs;
        std::uint16_t maximum;
        int sent;  // a value lowered onto the maximum is sent
    } frames[] = {{1, false, 65527, 1}, {0, true, 65527, 0}, {1, true, 65523, 1}};
    for (const auto& each : frames) {
        SetFrames(0, false);
        // Discards what the reset sent, so that the count below covers only this row's change.
        application.platform.Take();
        SetFrames(each.extension, each.fcs);
        EXPECT_EQ(Size().GetMaximum(), each.maximum) << int{each.extension} << each.fcs;
        EXPECT_EQ(Sent(), each.sent) << int{each.extension} << each.fcs;
    }
    EXPECT_EQ(Size().GetValue(), 65523u);
    application.platform.Take();
    SetFrames(0, false);
    EXPECT_EQ(Size().GetMaximum(), 65531u);
    EXPECT_EQ(Size().GetValue(), 65523u) << "a higher maximum keeps the value";
    EXPECT_EQ(Sent(), 0);
    host.RemoveChildApplication(&pattern);
}

TEST_F(GfpFAdapterTxTest, APutOutsideSixteenBitsIsTooHighAndOneOutsideTheRangeAnInvalidValue) {
    SetFrames(0, false);
    host.AddChildApplication(&pattern);
    // Two checks refuse a size. 65536 and -1 do not fit in 16 bits and fail as arguments, while
    // 65532 and 0 fit but lie outside the range of 1 to 65531.
    const struct {
        LONG size;
        HRESULT code;
        const char* text;
    } puts[] = {{65536, kInvalidArgument, "The given internal packet size is too high."},
                {-1, kInvalidArgument, "The given internal packet size is too high."},
                {65532, kOutOfRange, "Invalid value"},
                {0, kOutOfRange, "Invalid value"}};
    for (const auto& each : puts) {
        EXPECT_EQ(Configuration()->put_InternalPacketSize(each.size), each.code) << each.size;
        EXPECT_NE(ErrorText().find(each.text), std::string::npos) << each.size;
    }
    EXPECT_EQ(Size().GetValue(), 1500u) << "a refused put changes nothing";
    application.platform.Take();
    ASSERT_EQ(Configuration()->put_InternalPacketSize(1), S_OK);
    EXPECT_EQ(Sent(), 1);
    LONG size = 0;
    ASSERT_EQ(Configuration()->get_InternalPacketSize(&size), S_OK);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(Configuration()->get_InternalPacketSize(nullptr), E_POINTER);
    host.RemoveChildApplication(&pattern);
}

// The frames still carry the extension header and payload FCS at the end, yet the maximum returns
// to 65531 rather than 65523, because without a client the defaults apply.
TEST_F(GfpFAdapterTxTest, RemovingTheClientRestoresTheSizeAndItsRangeAndTellsTheGlobalLayer) {
    SetFrames(1, true);
    host.AddChildApplication(&pattern);
    EXPECT_EQ(Identifiers(), 1u);
    ASSERT_EQ(Configuration()->put_InternalPacketSize(4000), S_OK);
    host.RemoveChildApplication(&pattern);
    EXPECT_EQ(Size().GetValue(), 1500u);
    EXPECT_EQ(Size().GetMinimum(), 1u);
    EXPECT_EQ(Size().GetMaximum(), 65531u);
    // The switch to through mode makes the client's absence visible: the list grows to 11 only if
    // the global layer has learned that the client is gone.
    TestParameters().SetTestMode(TestModeThroughMode);
    TestParameters().Update();
    EXPECT_EQ(Identifiers(), 11u) << "no client below the GFP global layer any more";
}

// The host's parent is now the global transmitter, which is not a channel, so neither source can
// be found. A client added afterwards leaves the configuration unsupported.
TEST_F(GfpFAdapterTxTest, AParentWithoutAGfpGlobalGrandparentIsNotFollowedAndSaysWhy) {
    quor::win::clear_trace();
    host.SetParentApplication(&parent);
    EXPECT_TRUE(
        quor::win::wait_for_trace("GfpFAdapterTx: no GFP channel and GFP global transmitters above it", 0));
    host.ClearParentApplication();
    host.AddChildApplication(&pattern);
    EXPECT_EQ(host.GetConfiguration().GetState(), U) << "its sources are gone";
    host.RemoveChildApplication(&pattern);
}

}  // namespace
