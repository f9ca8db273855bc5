#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/test_model/tm_bulk_filled.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::TmTreeTest;
using Strings = std::vector<std::string>;
using Map = DbTestLeafBranchStructure::Map;

// A number and a slash are appended for each path, so the first one ends in "Layer1/".
constexpr char kBase[] = "/Pirrow/Test[@id='1']/Layer";

// A layer that carries a payload, of the node type given, with numbered
// paths of the directions given ('R' receive, 'T' transmit): it makes the
// payload as the layers' CreateChild does.
class PayloadParent : public TmComposite {
public:
    // The numbering runs on across both directions: "RTR" gives Layer1 to receive, Layer2 to
    // transmit and Layer3 to receive. The second receive path is therefore number 3, not 2.
    PayloadParent(TmTest& test, int type, std::string_view directions)
        : TmComposite(&test, TmLayerInfo(type), &test) {
        int n = 0;
        for (char direction : directions)
            GetLayerInfo().AddDataPath(
                TmDataPathType(kBase + std::to_string(++n) + "/", direction == 'T' ? TmTx : TmRx));
    }
    // Nothing is made by this route; AddPattern builds the payload directly and hands it to the
    // test.
    TmComponent* CreateChild(TmLayerInfo&) override { return nullptr; }
    // The payload is given this object as its parent, so the parent must outlive it. The tests
    // declare the parent first, which makes the node go first. The second receiver has to be
    // attached before Mount, which places the applications.
    std::unique_ptr<TmBulkFilled> AddPattern(bool second = false) {
        auto node = std::make_unique<TmBulkFilled>(this, GetTest(), TmLayerInfo(46));
        if (second) node->AttachSecondReceiver();
        node->Mount();
        return node;
    }
};

class TmBulkFilledTest : public TmTreeTest {
protected:
    DbSdtAppParam& Sdt(const char* name) { return dynamic_cast<DbSdtAppParam&>(*App(name).GetAppParam()); }
    // With an empty path this returns the current first or second map, which can only be read by
    // storing it under a probe name and removing it again. With a path it returns the map stored
    // there, and the flag then has no effect on the result. The entry {-1, "none"} means that
    // nothing is stored, which keeps that case apart from a stored map that is empty.
    Map StoredMap(bool first, const std::string& path) {
        DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
        first ? leaves.StoreFirstMap("probe") : leaves.StoreSecondMap("probe");
        // Copied before the probe is removed, since the pointer leads into the storage that is
        // about to go.
        Map map = *leaves.FindStoredMap("probe");
        leaves.RemoveStoredMaps("probe");
        return path.empty() ? map : (leaves.FindStoredMap(path) ? *leaves.FindStoredMap(path) : Map{{-1, "none"}});
    }
    // Everything the node placed is back as it was.
    void ExpectReleased(const Strings& apps) {
        // Released means four things for each application: no entry in the structure, no owner, no
        // reservation and the description back to "INVALID".
        for (const std::string& name : apps) {
            EXPECT_EQ(Entry(name), nullptr) << name;
            EXPECT_EQ(App(name).GetAppParam()->GetOwner(), nullptr) << name;
            EXPECT_FALSE(App(name).GetAppParam()->GetReserved()) << name;
            EXPECT_EQ(App(name).GetDescription(), "INVALID") << name;
        }
    }
};

TEST_F(TmBulkFilledTest, TheServiceDisruptionReceiversAndTheUserPatternAreTheTreesToPlace) {
    // The parameter object's own name shows its kind: the disruption receivers have a special one,
    // while the pattern receiver has the general one.
    EXPECT_EQ(Sdt("SdtRx_1").GetIdentifier().GetName(), "SdtAppParam");
    EXPECT_EQ(Sdt("SdtRx_2").GetActiveTCH(), "");
    EXPECT_EQ(App("PtrnSdhRx_1").GetAppParam()->GetIdentifier().GetName(), "AppParam");
    auto* user_pattern = dynamic_cast<SubAppUserPatternHost*>(Find("UserPtrn_1"));
    ASSERT_NE(user_pattern, nullptr);
    EXPECT_EQ(user_pattern->GetTestCaseHandler(), handler);
}

// Below an SDH or SONET path: the SDH pattern pair, coupled, and the first
// service disruption receiver pointed at the receive path; all undone.
TEST_F(TmBulkFilledTest, BelowAPathItMountsTheSdhPatternsAndFeedsTheFirstDisruptionReceiver) {
    PayloadParent parent(Test(), 40, "RT");
    auto node = parent.AddPattern();
    // The payload's path is the parent's path with "Pattern/" added, here Layer1 for receiving and
    // Layer2 for transmitting.
    const std::string rx_path = std::string(kBase) + "1/Pattern/";
    EXPECT_EQ(*node->GetLayerInfo().GetDataPath(TmRx, 1), rx_path);
    for (const auto& [name, direction, path] : {std::tuple{"PtrnSdhRx_1", 2, rx_path},
                                                std::tuple{"PtrnSdhTx_1", 1, std::string(kBase) + "2/Pattern/"}}) {
        DbAppParamBase& param = *App(name).GetAppParam();
        EXPECT_EQ(param.GetOwner(), static_cast<DbOwner*>(node.get())) << name;
        EXPECT_EQ(param.GetMapping(), 48) << name;
        EXPECT_EQ(param.GetLayerName(), "Pattern") << name;
        EXPECT_EQ(param.GetStandard(), 0) << name;
        EXPECT_EQ(param.GetDirection(), direction) << name;
        EXPECT_TRUE(param.GetCoupled()) << name;
        EXPECT_EQ(App(name).GetDescription(), path) << name;
    }
    const auto* rx = Entry("PtrnSdhRx_1");
    const auto* tx = Entry("PtrnSdhTx_1");
    ASSERT_TRUE(rx && tx);
    // A pair is coupled when each entry holds the other's number, so both directions are checked.
    EXPECT_EQ(rx->CoupleId, tx->NumId);
    EXPECT_EQ(tx->CoupleId, rx->NumId);
    EXPECT_EQ(StoredMap(true, rx_path), (Map{{19, "PtrnSdhRx_1"}})) << "stored under the receive path";

    // The receiver has two paths: its own, which names the service disruption, and the active one,
    // which names the pattern it listens to.
    DbSdtAppParam& sdt = Sdt("SdtRx_1");
    EXPECT_EQ(sdt.GetDataPath(), "/Pirrow/ServiceDisruption[@id='1']/");
    EXPECT_EQ(App("SdtRx_1").GetDescription(), "/Pirrow/ServiceDisruption[@id='1']/");
    EXPECT_EQ(sdt.GetActiveDataPath(), rx_path);
    EXPECT_EQ(sdt.GetActiveTCH(), "TestCaseHandler");
    EXPECT_EQ(sdt.GetLayerName(), "");
    EXPECT_NE(Entry("SdtRx_1"), nullptr);
    EXPECT_EQ(Entry("SdtRx_2"), nullptr);

    node.reset();
    ExpectReleased({"PtrnSdhRx_1", "PtrnSdhTx_1", "SdtRx_1"});
    EXPECT_EQ(Sdt("SdtRx_1").GetActiveTCH(), "");
    // The current map must be empty, and in the next check the copy stored under the receive path
    // must be gone as well.
    EXPECT_EQ(StoredMap(true, ""), Map{});
    EXPECT_EQ(StoredMap(true, rx_path), (Map{{-1, "none"}}));
    EXPECT_TRUE(Structure().GetElements().empty());
}

// Below a DS1 that runs a second receiver: three patterns in a ring and
// both disruption receivers, the second on the second receive path.
TEST_F(TmBulkFilledTest, BelowADs1WithASecondReceiverThreePatternsRingAndBothReceiversAreFed) {
    PayloadParent parent(Test(), 45, "RTR");
    auto node = parent.AddPattern(true);
    EXPECT_EQ(node->GetSecondRxName(), "PtrnDs1E1Rx_2");
    const auto* rx = Entry("PtrnDs1E1Rx_1");
    const auto* tx = Entry("PtrnDs1E1Tx_1");
    const auto* rx2 = Entry("PtrnDs1E1Rx_2");
    ASSERT_TRUE(rx && tx && rx2);
    // Each entry holds one coupling number, so three applications form a ring: transmitter to
    // first receiver, first to second receiver, and second receiver back to the transmitter.
    EXPECT_EQ(tx->CoupleId, rx->NumId);
    EXPECT_EQ(rx->CoupleId, rx2->NumId);
    EXPECT_EQ(rx2->CoupleId, tx->NumId);
    const std::string rx2_path = std::string(kBase) + "3/Pattern/";
    EXPECT_EQ(App("PtrnDs1E1Rx_2").GetAppParam()->GetDataPath(), rx2_path);
    EXPECT_EQ(StoredMap(false, rx2_path), (Map{{19, "PtrnDs1E1Rx_2"}}));
    EXPECT_EQ(Sdt("SdtRx_2").GetActiveDataPath(), rx2_path);
    EXPECT_EQ(App("SdtRx_2").GetDescription(), "/Pirrow/ServiceDisruption[@id='2']/");
    EXPECT_NE(Entry("SdtRx_1"), nullptr);
    EXPECT_NE(Entry("SdtRx_2"), nullptr);

    node.reset();
    ExpectReleased({"PtrnDs1E1Rx_1", "PtrnDs1E1Tx_1", "PtrnDs1E1Rx_2", "SdtRx_1", "SdtRx_2"});
    EXPECT_EQ(StoredMap(false, ""), Map{});
}

// Below a GFP channel or a group no disruption receiver is touched; below
// a GFP channel the paths are the channel's third and sixth.
TEST_F(TmBulkFilledTest, BelowAGfpChannelOrAGroupNoDisruptionReceiverIsTouched) {
    // Each row gives the parent's type, its path directions, the two applications expected and the
    // node's paths. With "RRRTTT" the paths 1 to 3 receive and 4 to 6 transmit, so the third and
    // sixth are the last of each direction; the group takes the first of each.
    const struct {
        int type;
        const char* paths;
        const char* rx;
        const char* tx;
        Strings node_paths;
    } cases[] = {
        {49, "RRRTTT", "PtrnGfpRx_1", "PtrnGfpTx_1",
         {std::string(kBase) + "3/Pattern/", std::string(kBase) + "6/Pattern/"}},
        {48, "RT", "PtrnVcatRx_1", "PtrnVcatTx_1",
         {std::string(kBase) + "1/Pattern/", std::string(kBase) + "2/Pattern/"}},
    };
    for (const auto& c : cases) {
        PayloadParent parent(Test(), c.type, c.paths);
        auto node = parent.AddPattern();
        Strings paths;
        for (const TmDataPathType& path : node->GetLayerInfo().GetDataPaths()) paths.push_back(path.GetDataPath());
        EXPECT_EQ(paths, c.node_paths) << c.type;
        EXPECT_NE(Entry(c.rx), nullptr) << c.type;
        EXPECT_NE(Entry(c.tx), nullptr) << c.type;
        EXPECT_EQ(Entry("SdtRx_1"), nullptr) << c.type;
        EXPECT_EQ(Sdt("SdtRx_1").GetOwner(), nullptr) << c.type;
        EXPECT_EQ(StoredMap(true, ""), Map{}) << c.type;
        // Released inside the loop, while its parent still exists and before the next case is set
        // up.
        node.reset();
        ExpectReleased({c.rx, c.tx});
    }
}

// Each pass saves its direction's application: the second receiver's only
// when asked for it, nothing for dir 2; a parent without patterns mounts
// and saves nothing.
TEST_F(TmBulkFilledTest, EachPassSavesItsDirectionsPattern) {
    const auto saved = [](TmBulkFilled& node, int dir, bool second) {
        std::vector<char> buffer(64 * 1024, 0);
        // The stream is given one byte less than the buffer holds, so the last byte stays zero.
        DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
        node.SaveContent(stream, dir, second);
        return std::string(buffer.data(), stream.GetSize());
    };
    // Each application saves its placement, which names its path.
    for (const char* name : {"PtrnDs3E3Rx_1", "PtrnDs3E3Tx_1", "PtrnDs3E3Rx_2"})
        App(name).AddSaveObject(App(name).GetAppParam());
    PayloadParent ds3(Test(), 44, "RTR");
    {
        auto node = ds3.AddPattern(true);
        // Asking for the second receiver replaces the first instead of adding to it: Layer3 is
        // written and Layer1 is not.
        EXPECT_NE(saved(*node, TmRx, true).find("Layer3/Pattern/"), std::string::npos);
        EXPECT_EQ(saved(*node, TmRx, true).find("Layer1/Pattern/"), std::string::npos);
        EXPECT_NE(saved(*node, TmRx, false).find("Layer1/Pattern/"), std::string::npos);
        EXPECT_NE(saved(*node, TmTx, false).find("Layer2/Pattern/"), std::string::npos);
        EXPECT_EQ(saved(*node, TmBoth, false), "");
    }
    // The block above has ended, so its node has released the DS3 patterns before this one mounts
    // them. The parent still has a third path, but no second receiver was attached to use it.
    auto single = ds3.AddPattern();
    EXPECT_EQ(saved(*single, TmRx, true), "") << "no second receiver";
    // Released here so that the structure can be expected to be empty below.
    single.reset();

    PayloadParent bnc(Test(), 4, "RTR");
    auto none = bnc.AddPattern();
    EXPECT_EQ(none->GetRxName(), "");
    EXPECT_TRUE(Structure().GetElements().empty());
    EXPECT_EQ(Sdt("SdtRx_1").GetOwner(), nullptr);
    EXPECT_EQ(saved(*none, TmRx, false), "");
}

}  // namespace
