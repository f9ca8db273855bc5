/*
 * Builds PDH branches on a BNC, a bantam or an optical line and checks what each node leaves
 * behind. A test adds nodes by numeric type and zero-based position, then reads two views of the
 * result: the tree node itself (element text, offered child types, second receiver) and the
 * structure entries, whose ParentId and CoupleId link the applications. Tests that build several
 * branches in turn remove the interface and set the state to 0 in between, because the fixture's
 * applications and leaf counters are shared by the whole test.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_pdh.h"

namespace pdh_test {

using layers_testing::ByteRecord;
using layers_testing::Levels;
using layers_testing::TmLayersTest;

class TmPdhTest : public TmLayersTest {
protected:
    // A nonzero Framing lets the tests hang tributaries below these layers. With 0 in the E3
    // transmitter's record, an E3 offers only type 46 and refuses an E2 with result 3.
    TmPdhTest() {
        for (const char* tx : {"Ds3OhTx", "E3OhTx", "E4OhTx", "E2OhTx"}) GiveRecord(tx, "Framing", 1);
    }
    // The couples must form one closed ring in the order given: for {A, B, C}, A points to B, B to
    // C and, through the modulo, C back to A. Two names therefore mean mutual coupling. Each name
    // needs an entry, since the result of Entry is dereferenced unchecked.
    void ExpectRing(const std::vector<std::string>& apps) const {
        for (std::size_t i = 0; i < apps.size(); ++i)
            EXPECT_EQ(Entry(apps[i])->CoupleId, Entry(apps[(i + 1) % apps.size()])->NumId) << apps[i];
    }
};

TEST_F(TmPdhTest, ADs3OnABncRingsThreeApplicationsAndInAnAu3CouplesTwo) {
    TmComponent& ds3 = BncChild(44);
    EXPECT_TRUE(dynamic_cast<TmPdh&>(ds3).HasSecondReceiver());
    ExpectRing({"Ds3OhTx", "Ds3OhRx", "Ds3OhRx2"});
    EXPECT_EQ(App("Ds3OhRx2").GetDescription(), *ds3.GetLayerInfo().GetDataPath(0, 2));
    EXPECT_EQ(Entry("Ds3OhRx2")->ParentId, Entry("ElecConRxBNC2")->NumId);
    EXPECT_EQ(LeafBranch(11, false), 1);
    EXPECT_TRUE(Mountable());
    // Removing the interface must take the whole branch with it, so that the second half starts
    // with the same DS3 applications free and both leaf counters at 0.
    ASSERT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    ExpectReleased({"Ds3OhRx", "Ds3OhTx", "Ds3OhRx2"});
    EXPECT_EQ(LeafBranch(11), 0);
    EXPECT_EQ(LeafBranch(11, false), 0);
    SetState(0);

    // The same DS3 type below an AU-3 gets no second receiver, so the ring shrinks to two and the
    // receiver's parent is the path application, not a connector.
    TmComponent* ds3_in_au3 = Add(*Add(OpticalLine(9), 17, {0}), 44);
    ASSERT_NE(ds3_in_au3, nullptr);
    EXPECT_FALSE(dynamic_cast<TmPdh&>(*ds3_in_au3).HasSecondReceiver());
    ExpectRing({"Ds3OhRx", "Ds3OhTx"});
    EXPECT_EQ(Entry("Ds3OhRx2"), nullptr);
    EXPECT_EQ(Entry("Ds3OhRx")->ParentId, Entry("SdhHpRx")->NumId);
}

TEST_F(TmPdhTest, TributaryAttributesAndSecondReceivers) {
    TmComponent& ds3 = BncChild(44);
    TmComponent* e1 = Add(ds3, 28, {1, 2});  // one-based (2, 3)
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(ElementOf(*e1), "E1[@g747='2'][@e1='3']");
    EXPECT_TRUE(dynamic_cast<TmPdh&>(*e1).HasSecondReceiver());
    EXPECT_NE(Entry("E1OhRx2"), nullptr);
    // Second receivers follow the branch down: the E1's hangs from the DS3's second receiver, not
    // from its first.
    EXPECT_EQ(Entry("E1OhRx2")->ParentId, Entry("Ds3OhRx2")->NumId);
    ExpectRing({"E1OhTx", "E1OhRx", "E1OhRx2"});
    ASSERT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    SetState(0);

    TmComponent& e4 = BncChild(25);
    TmComponent* e3 = Add(e4, 26, {3});
    ASSERT_NE(e3, nullptr);
    EXPECT_EQ(ElementOf(*e3), "E3[@timeslot='4']");
    TmComponent* e2 = Add(*e3, 27, {1});
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(ElementOf(*e2), "E2[@timeslot='2']");
    ASSERT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    SetState(0);
    // An E3 directly on the connector has no position to write, so its element carries no timeslot
    // attribute, unlike the one inside an E4 above.
    EXPECT_EQ(ElementOf(BncChild(26)), "E3");
}

TEST_F(TmPdhTest, EachClassWritesItsMappingStandardAndLeafBranch) {
    struct Case {
        const char* row;
        std::vector<std::pair<int, Levels>> path;  // below the BNC
        const char* rx;
        int mapping;
        int standard;
        int leaf;
    };
    // Types that need a carrier list it first: the E2 row adds an E3 (26) and then an E2 (27) at
    // position 0, and the checks apply to the last node only.
    const Case cases[] = {{"TmE1", {{28, {}}}, "E1OhRx", 41, 6, 13},
                          {"TmDs3", {{44, {}}}, "Ds3OhRx", 40, 5, 11},
                          {"TmE3", {{26, {}}}, "E3OhRx", 43, 6, 15},
                          {"TmE4", {{25, {}}}, "E4OhRx", 44, 6, 16},
                          {"TmE2", {{26, {}}, {27, {0}}}, "E2OhRx", 42, 6, 14},
                          {"TmDs1", {{44, {}}, {45, {0, 0}}}, "Ds1OhRx", 39, 5, 9}};
    for (const Case& c : cases) {
        TmComponent* node = AddInterface(4);
        // Once an addition fails, node stays null and the remaining steps are skipped, so the
        // assertion below reports the row instead of the loop dereferencing null.
        for (const auto& [type, levels] : c.path) node = node ? Add(*node, type, levels) : nullptr;
        ASSERT_NE(node, nullptr) << c.row;
        EXPECT_STREQ(dynamic_cast<TmPdh&>(*node).GetRow().class_name, c.row);
        EXPECT_EQ(Param(c.rx).GetMapping(), c.mapping) << c.row;
        EXPECT_EQ(Param(c.rx).GetStandard(), c.standard) << c.row;
        EXPECT_EQ(LeafBranchName(c.leaf), c.rx) << c.row;
        // Each row needs an empty interface slot, so a failed removal ends the test rather than
        // spoiling the rows that follow.
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0) << c.row;
        EXPECT_EQ(LeafBranch(c.leaf), 0) << c.row;
        SetState(0);
    }
}

TEST_F(TmPdhTest, OnlyAPayloadWhileTheTransmittersFramingIsZero) {
    // The constructor already gave this transmitter a Framing of 1; the record added here takes
    // precedence, and keeping the reference lets the loop below change the value under a live
    // node.
    ByteRecord& framing = GiveRecord("E3OhTx", "Framing", 0);  // the last one is read
    TmComponent& e3 = BncChild(26);
    EXPECT_EQ(OfferedTypes(e3), (std::vector<int>{46}));
    int result = 0;
    EXPECT_EQ(Add(e3, 27, {0}, &result), nullptr);
    EXPECT_EQ(result, 3);
    // Any nonzero value opens the gate, up to 255. The offer follows the record at each call, so
    // nothing may be cached when the node is built.
    for (unsigned char value : {1, 3, 255}) {
        framing.Set(value);
        EXPECT_EQ(OfferedTypes(e3), (std::vector<int>{27, 46})) << int(value);
    }
    ASSERT_NE(Add(e3, 27, {2}), nullptr);
    // One child fills an E3: with the E2 in place, even the payload is no longer offered.
    EXPECT_EQ(OfferedTypes(e3), std::vector<int>{});
}

TEST_F(TmPdhTest, ADs1ReadsTheFramingOfItsTransmittersConfiguration) {
    TmComponent& e1 = BncChild(28);
    EXPECT_EQ(OfferedTypes(e1), (std::vector<int>{46})) << "an E1 has no gate";
    ASSERT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    SetState(0);
    TmComponent* bantam = AddInterface(2);
    // No Framing record is given for the DS1 transmitter, so the value checked below can only come
    // from its configuration.
    TmComponent* ds1 = Add(*bantam, 45);
    ASSERT_NE(ds1, nullptr);
    EXPECT_EQ(dynamic_cast<TmPdh&>(*ds1).GetFraming(), 2) << "ESF, the DS1 configuration's default";
}

TEST_F(TmPdhTest, CompletingTheTreeGivesOnePayloadAtZero) {
    TmComponent& ds3 = BncChild(44);
    ASSERT_NE(Add(ds3, 45, {6, 3}), nullptr);
    // Called on the DS3, completion has to reach the DS1 below it: the DS3 keeps its single child,
    // and the payload is added under the DS1.
    ds3.CompleteTree();
    std::list<TmComponent*> children;
    ds3.GetActiveChildren(children, 2);
    ASSERT_EQ(children.size(), 1u);
    std::list<TmComponent*> below;
    children.front()->GetActiveChildren(below, 2);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below.front()->GetLayerInfo().GetNodeType(), 46);
    EXPECT_EQ(below.front()->GetLayerInfo().GetPosition(), TmPosition(0, -1, -1, -1, -1));
    EXPECT_NE(Entry("PtrnDs1E1Rx_2"), nullptr) << "the payload of a second receiver's branch";
}

TEST_F(TmPdhTest, DeletingADs1OnABantamUndoesEverything) {
    TmComponent* bantam = AddInterface(2);
    ASSERT_NE(Add(*bantam, 45), nullptr);
    EXPECT_EQ(LeafBranch(9), 1);
    EXPECT_EQ(LeafBranch(9, false), 1);
    EXPECT_TRUE(Mountable());
    // Removed through its direct parent this time, while the interface itself stays. Both leaf
    // counters, the three applications and the mountable flag must all return to their state
    // before the addition.
    ASSERT_EQ(bantam->RemoveChild(TmLayerInfo(45)), 0);
    EXPECT_EQ(LeafBranch(9), 0);
    EXPECT_EQ(LeafBranch(9, false), 0);
    ExpectReleased({"Ds1OhRx", "Ds1OhTx", "Ds1OhRx2"});
    EXPECT_FALSE(Mountable());
}

}  // namespace pdh_test
