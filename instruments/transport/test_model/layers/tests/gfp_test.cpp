/*
 * Checks a GFP channel inside an AU-4: the nested data paths it creates, the applications mounted
 * on them, and which payloads it offers. The payload hangs below the adapter, the innermost of
 * three levels, so its paths extend the adapter's. In through mode the CdfUpi byte of the
 * transmitter's coupled configuration decides whether a payload is possible at all; in coupled
 * mode it has no say.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_gfp.h"

namespace gfp_test {

using layers_testing::TmLayersTest;

class TmGfpTest : public TmLayersTest {
protected:
    // A GFP channel in an AU-4 of an STM-1.
    TmComponent& Gfp() { return *Add(*Add(OpticalLine(9), 16, {0}), 49); }
    // Keeps the node's own order and marks the direction, so comparing the result checks nesting
    // and order together.
    static std::vector<std::string> Paths(const TmComponent& node) {
        std::vector<std::string> paths;
        for (const TmDataPathType& path : node.GetLayerInfo().GetDataPaths())
            paths.push_back(path.GetDataPath() + (path.GetDirection() == 0 ? " Rx" : " Tx"));
        return paths;
    }
};

TEST_F(TmGfpTest, SixNestedPathsWithTheAdaptersAtTheThirdAndSixth) {
    TmComponent& gfp = Gfp();
    // The first argument is the direction, 0 for receive and 1 for transmit; the second counts the
    // paths of that direction from 1.
    const std::string rx = *gfp.GetParent()->GetLayerInfo().GetDataPath(0, 1);
    const std::string tx = *gfp.GetParent()->GetLayerInfo().GetDataPath(1, 1);
    EXPECT_EQ(Paths(gfp), (std::vector<std::string>{
                              rx + "Gfp/ Rx", rx + "Gfp/GfpChannel/ Rx", rx + "Gfp/GfpChannel/GfpFAdapter/ Rx",
                              tx + "Gfp/ Tx", tx + "Gfp/GfpChannel/ Tx", tx + "Gfp/GfpChannel/GfpFAdapter/ Tx"}));
    EXPECT_EQ(App("GfpFAdapterRx").GetDescription(), rx + "Gfp/GfpChannel/GfpFAdapter/");
    EXPECT_EQ(App("GfpFAdapterTx").GetDescription(), tx + "Gfp/GfpChannel/GfpFAdapter/");
    EXPECT_EQ(App("GfpSignalTx").GetDescription(), tx + "Gfp/GfpChannel/");
    for (const char* app : {"GfpRx", "GfpSignalTx", "GfpFAdapterRx"}) {
        EXPECT_EQ(Param(app).GetMapping(), 45) << app;
        EXPECT_EQ(Param(app).GetLayerName(), "Gfp") << app;
        EXPECT_EQ(Param(app).GetStandard(), 0) << app;
    }
    // Parents follow the path nesting: SdhHpRx, then GfpRx, GfpSignalRx and GfpFAdapterRx.
    // Coupling instead joins the two directions of one level.
    EXPECT_EQ(Entry("GfpSignalRx")->ParentId, Entry("GfpRx")->NumId);
    EXPECT_EQ(Entry("GfpFAdapterTx")->ParentId, Entry("GfpSignalTx")->NumId);
    EXPECT_EQ(Entry("GfpRx")->ParentId, Entry("SdhHpRx")->NumId);
    EXPECT_EQ(Entry("GfpFAdapterRx")->CoupleId, Entry("GfpFAdapterTx")->NumId);
    EXPECT_EQ(OfferedTypes(gfp), (std::vector<int>{46, 47}));

    TmComponent* ethernet = Add(gfp, 47);
    ASSERT_NE(ethernet, nullptr);
    EXPECT_EQ(Paths(*ethernet), (std::vector<std::string>{rx + "Gfp/GfpChannel/GfpFAdapter/ExternalEthernet/ Rx",
                                                           tx + "Gfp/GfpChannel/GfpFAdapter/ExternalEthernet/ Tx"}));
    EXPECT_EQ(Param("ExternalEthernetRx").GetMapping(), 47);
    EXPECT_EQ(Param("ExternalEthernetTx").GetLayerName(), "ExternalEthernet");
    EXPECT_EQ(Entry("ExternalEthernetRx")->ParentId, Entry("GfpFAdapterRx")->NumId);
    EXPECT_EQ(Entry("ExternalEthernetRx")->CoupleId, Entry("ExternalEthernetTx")->NumId);

    TmComponent* au4 = gfp.GetParent();
    ASSERT_EQ(au4->RemoveChild(gfp.GetLayerInfo()), 0);
    // Removing the GFP node takes its Ethernet child along, so the applications of both must be
    // released. The node isn't used after this point.
    ExpectReleased({"GfpRx", "GfpTx", "GfpSignalRx", "GfpSignalTx", "GfpFAdapterRx", "GfpFAdapterTx",
                    "ExternalEthernetRx", "ExternalEthernetTx"});
}

TEST_F(TmGfpTest, InThroughModeASetCdfUpiLeavesNoPayload) {
    // The record is attached before the GFP node exists and stays with the application, so its
    // value can be changed later under the same node.
    layers_testing::ByteRecord& cdf = GiveRecord("GfpTx", "CdfUpi", 3);
    ASSERT_EQ(Test().SetTestMode(1), 0);
    TmComponent& gfp = Gfp();
    EXPECT_EQ(OfferedTypes(gfp), std::vector<int>{});
    // With nothing on offer, completing the tree has no payload to add and must leave the node
    // empty.
    gfp.CompleteTree();
    std::list<TmComponent*> children;
    gfp.GetActiveChildren(children, 2);
    EXPECT_TRUE(children.empty());
    // The offer is worked out anew on each request: clearing the byte brings both payloads back
    // without rebuilding the node.
    cdf.Set(0);
    EXPECT_EQ(OfferedTypes(gfp), (std::vector<int>{46, 47}));
    gfp.CompleteTree();
    gfp.GetActiveChildren(children, 2);
    ASSERT_EQ(children.size(), 1u);
    // The pattern continues from the third receive path, the adapter's, and not from the channel's
    // first.
    EXPECT_EQ(*children.front()->GetLayerInfo().GetDataPath(0, 1),
              *gfp.GetLayerInfo().GetDataPath(0, 3) + "Pattern/");
    EXPECT_NE(Entry("PtrnGfpRx_1"), nullptr);
}

TEST_F(TmGfpTest, InCoupledModeTheCdfUpiDoesNotGate) {
    // The same nonzero value that blocks payloads in through mode. SetTestMode isn't called here,
    // so the test runs in the mode a fresh instrument starts with.
    GiveRecord("GfpTx", "CdfUpi", 3);
    TmComponent& gfp = Gfp();
    EXPECT_EQ(OfferedTypes(gfp), (std::vector<int>{46, 47}));
}

}  // namespace gfp_test
