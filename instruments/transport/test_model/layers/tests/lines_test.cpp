/*
 * Checks the line layer, the node between a physical interface and its paths. A line mounts a
 * regenerator and a multiplex section in each direction, couples the two directions, and records
 * both receivers as leaf branches; removal must undo all of it. The line also decides which paths
 * fit its timeslots, and the offer tests compare that decision before and after children are
 * added. Tests that loop over cases remove the interface and reset the state after each one,
 * because the applications are shared.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_hop_vcg.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"

namespace lines_test {

using layers_testing::Levels;
using layers_testing::TmLayersTest;

// The suffix tells the direction, and the first test derives the expected value from it.
const char* const kSections[] = {"SdhRsRx", "SdhMsRx", "SdhRsTx", "SdhMsTx"};

// One line type on its interface (6 is the optical one, 4 the BNC) with the values it must write
// into all four section applications.
struct LineCase {
    int interface;
    int type;
    const char* layer;
    int mapping;
    int standard;
    const char* row;
};

TEST_F(TmLayersTest, EachLineWritesItsMappingStandardLayerAndDirections) {
    const LineCase cases[] = {
        {6, 7, "Stm16", 2, 3, "TmStm16"},  {6, 8, "Stm4", 3, 3, "TmStm4"},    {6, 9, "Stm1", 4, 3, "TmStm1"},
        {4, 55, "Stm1e", 49, 3, "TmStm1"}, {4, 54, "Stm0e", 50, 3, "TmStm0e"}, {6, 30, "Oc48", 21, 4, "TmOc48"},
        {6, 31, "Oc12", 22, 4, "TmOc12"},  {6, 32, "Oc3", 23, 4, "TmOc3"},    {4, 57, "Sts3e", 52, 4, "TmOc3"},
        {4, 56, "Sts1e", 51, 4, "TmSts1e"}};
    for (const LineCase& c : cases) {
        TmComponent* interface = AddInterface(c.interface);
        ASSERT_NE(interface, nullptr) << c.layer;
        TmComponent* line = Add(*interface, c.type);
        ASSERT_NE(line, nullptr) << c.layer;
        // Rows are shared between electrical and optical lines: Stm1e uses TmStm1 and Sts3e uses
        // TmOc3. The row alone therefore can't tell the layer name or the mapping, which are
        // checked separately below.
        EXPECT_STREQ(dynamic_cast<TmRsMs&>(*line).GetRow().class_name, c.row);
        for (const char* app : kSections) {
            EXPECT_EQ(Param(app).GetMapping(), c.mapping) << c.layer << " " << app;
            EXPECT_EQ(Param(app).GetStandard(), c.standard) << c.layer << " " << app;
            EXPECT_EQ(Param(app).GetLayerName(), c.layer) << c.layer << " " << app;
            // The parameter's direction is 2 for receive and 1 for transmit, unlike the 0 and 1
            // used for data paths and layer infos.
            EXPECT_EQ(Param(app).GetDirection(), std::string(app).ends_with("Rx") ? 2 : 1) << c.layer << " " << app;
        }
        EXPECT_EQ(App("SdhRsRx").GetDescription(), RxPath(*line));
        EXPECT_TRUE(RxPath(*line).ends_with("[@dir='Rx']/" + std::string(c.layer) + "/")) << RxPath(*line);
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(c.interface)), 0) << c.layer;
        SetState(0);
    }
}

TEST_F(TmLayersTest, ALineCouplesItsSectionsAndRecordsBothLeafBranches) {
    OpticalLine(7);
    const auto* rs_rx = Entry("SdhRsRx");
    const auto* rs_tx = Entry("SdhRsTx");
    const auto* ms_rx = Entry("SdhMsRx");
    const auto* ms_tx = Entry("SdhMsTx");
    // The entries are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(rs_rx && rs_tx && ms_rx && ms_tx);
    EXPECT_EQ(rs_rx->CoupleId, rs_tx->NumId);
    EXPECT_EQ(rs_tx->CoupleId, rs_rx->NumId);
    EXPECT_EQ(ms_rx->CoupleId, ms_tx->NumId);
    EXPECT_EQ(ms_tx->CoupleId, ms_rx->NumId);
    EXPECT_EQ(rs_rx->ParentId, Entry("OptConRx")->NumId);
    EXPECT_EQ(ms_rx->ParentId, rs_rx->NumId);
    EXPECT_EQ(ms_tx->ParentId, rs_tx->NumId);
    EXPECT_EQ(LeafBranchName(3), "SdhRsRx");
    EXPECT_EQ(LeafBranchName(4), "SdhMsRx");
}

TEST_F(TmLayersTest, AReceiveOnlyLineMountsTwoCouplesNothingAndStillRecordsBothLeafBranches) {
    ASSERT_EQ(Test().SetTestMode(1), 0);
    TmComponent* optical = AddInterface(6);
    ASSERT_NE(optical, nullptr);
    // The fixture's Add has no direction argument, so the layer info is filled in by hand.
    TmLayerInfo info(7);
    info.SetDirection(0);
    TmComponent* line = nullptr;
    ASSERT_EQ(optical->AddChild(info, &line), 0);
    EXPECT_NE(Entry("SdhRsRx"), nullptr);
    EXPECT_NE(Entry("SdhMsRx"), nullptr);
    EXPECT_EQ(Entry("SdhRsTx"), nullptr);
    EXPECT_EQ(Entry("SdhMsTx"), nullptr);
    // Coupling needs both directions; with the transmitter absent the receiver keeps the "no node"
    // id.
    EXPECT_EQ(Entry("SdhRsRx")->CoupleId, DbTestStructureContainer::kNoNode);
    // An empty description means the application was never mounted, while a released one reads
    // "INVALID". The same check after the removal shows that the unused transmitters were left
    // alone.
    EXPECT_EQ(App("SdhRsTx").GetDescription(), "") << "never mounted";
    EXPECT_EQ(LeafBranch(3), 1);
    EXPECT_EQ(LeafBranch(4), 1);
    // Its destructor touches only what it mounted.
    EXPECT_EQ(optical->RemoveChild(info), 4) << "another direction than the line's";
    // Removing the interface takes the line below it along.
    ASSERT_EQ(Test().RemoveChild(TmLayerInfo(6)), 0);
    ExpectReleased({"SdhRsRx", "SdhMsRx"});
    EXPECT_EQ(App("SdhRsTx").GetDescription(), "") << "not unmounted either";
    EXPECT_EQ(LeafBranch(3), 0);
}

TEST_F(TmLayersTest, RemovingALineUndoesItsMount) {
    TmComponent& line = OpticalLine(9);
    const std::string path = RxPath(line);
    // The parent is fetched first, since the line is gone after the removal.
    TmComponent* optical = line.GetParent();
    ASSERT_EQ(optical->RemoveChild(TmLayerInfo(9)), 0);
    ExpectReleased({"SdhRsRx", "SdhMsRx", "SdhRsTx", "SdhMsTx"});
    EXPECT_EQ(Param("SdhRsRx").GetMapping(), 0);
    EXPECT_EQ(LeafBranch(3), 0);
    EXPECT_EQ(LeafBranch(4), 0);
    for (const std::string& key : Keys()) EXPECT_EQ(key.find("Stm1"), std::string::npos) << key;
    EXPECT_EQ(Structure().GetElements().size(), 2u) << "the interface's";
}

// What a line offers, before and after children are added.
struct OfferCase {
    const char* what;
    int line;
    // Added in this order before the offer is read, so a group has to come before its members.
    std::vector<std::pair<int, Levels>> children;
    int type;
    // Free positions in the form OfferOf returns, or "-" when the type isn't offered at all.
    const char* offered;
};

TEST_F(TmLayersTest, ALineOffersPathsWhereTheirTimeslotsFit) {
    // Member n of the group goes to line timeslot n, split into 12s, 3s and 1s: n = 20 gives (1,
    // 2, 2), and 12 + 6 + 2 = 20.
    std::vector<std::pair<int, Levels>> members21{{48, {0}}};
    for (int n = 0; n < 21; ++n) members21.push_back({50, {n / 12, n / 3 % 4, n % 3}});
    // Seven AU-4v of three timeslots each take the same 21 timeslots as the 21 AU-3v above. An
    // STM-16 has 48, so the refusal of one more member doesn't come from a lack of room.
    std::vector<std::pair<int, Levels>> members7{{48, {0}}};
    for (int n = 0; n < 7; ++n) members7.push_back({51, {n / 4, n % 4}});
    // A concatenated path may start at every third timeslot from which its full width still fits.
    // An STS-24c in an OC-48 can start at 0, 3, ... 24, which makes nine positions; an AU-4-8c in
    // an STM-16 has the same nine starts written on two levels, so the last is (2, 0), 2 * 12 =
    // 24.
    const OfferCase cases[] = {
        {"OC-12 STS-3c", 31, {}, 39, "(0,0)(1,0)(2,0)(3,0)"},
        {"OC-12 STS-12c", 31, {}, 36, "(0,0)"},
        {"OC-12 STS-9c", 31, {}, 37, "(0,0)(1,0)"},
        {"OC-12 STS-6c", 31, {}, 38, "(0,0)(1,0)(2,0)"},
        {"OC-48 STS-48c", 30, {}, 34, "(0,0)"},
        {"OC-48 STS-24c", 30, {}, 35, "(0,0)(1,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)"},
        {"STM-16 AU-4-16c", 7, {}, 11, "(0)"},
        {"STM-16 AU-4-8c", 7, {}, 12, "(0,0)(0,1)(0,2)(0,3)(1,0)(1,1)(1,2)(1,3)(2,0)"},
        {"STM-4 AU-4-4c", 8, {}, 13, "(0)"},
        {"empty STM-1 AU-3", 9, {}, 17, "(0)(1)(2)"},
        {"empty STM-1 AU-4", 9, {}, 16, "(0)"},
        {"empty STM-1 group", 9, {}, 48, "(0)"},
        {"empty STM-1 AU-3v", 9, {}, 50, "-"},
        {"empty STM-1 AU-4v", 9, {}, 51, "-"},
        {"STM-1 group AU-3v", 9, {{48, {0}}}, 50, "(0)(1)(2)"},
        {"STM-1 group AU-4v", 9, {{48, {0}}}, 51, "(0)"},
        {"STM-1 group AU-3", 9, {{48, {0}}}, 17, "-"},
        {"STM-1 group second group", 9, {{48, {0}}}, 48, "-"},
        {"STM-1 AU-3v (0) (2)", 9, {{48, {0}}, {50, {0}}, {50, {2}}}, 50, "(1)"},
        {"STM-1 AU-3v (0) (2): AU-4v", 9, {{48, {0}}, {50, {0}}, {50, {2}}}, 51, "-"},
        {"STM-1 AU-4", 9, {{16, {0}}}, 17, "-"},
        {"STM-16 21 AU-3v: a 22nd", 7, members21, 50, "-"},
        {"STM-16 7 AU-4v: an 8th", 7, members7, 51, "-"},
    };
    for (const OfferCase& c : cases) {
        TmComponent& line = OpticalLine(c.line);
        for (const auto& [type, levels] : c.children) {
            // A line takes one group only, so adding another to a line that already has one would
            // fail the assertion below.
            if (type == 48 && dynamic_cast<TmRsMs&>(line).GetVcgNode()) continue;
            ASSERT_NE(Add(line, type, levels), nullptr) << c.what << ": adding " << type;
        }
        EXPECT_EQ(OfferOf(line, c.type), c.offered) << c.what;
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(6)), 0) << c.what;
        SetState(0);
    }
}

TEST_F(TmLayersTest, PositionsPastTheLineAndAfterItsOnePathAreRefused) {
    TmComponent& stm4 = OpticalLine(8);
    // An AU-4-4c fills all 12 timeslots of an STM-4, which leaves (0) as its only position. Result
    // 2 marks a bad position, 3 a type the line doesn't offer at present.
    for (int l1 = 1; l1 < 4; ++l1) {
        int result = 0;
        EXPECT_EQ(Add(stm4, 13, {l1}, &result), nullptr);
        EXPECT_EQ(result, 2) << "AU-4-4c at (" << l1 << ")";
    }
    int result = 0;
    EXPECT_EQ(Add(stm4, 39, {0, 0}, &result), nullptr) << "a SONET type";
    EXPECT_EQ(result, 3);
    ASSERT_NE(Add(stm4, 13, {0}), nullptr);
    EXPECT_EQ(Add(stm4, 16, {0}, &result), nullptr);
    EXPECT_EQ(result, 3) << "one path per line";
    // Two entries of the interface, four of the sections and three of the accepted path: the
    // refused calls left nothing behind.
    EXPECT_EQ(Structure().GetElements().size(), 2u + 4u + 3u);
}

// While a test is read from a file a member may come before its group,
// which it then makes at (0).
TEST_F(TmLayersTest, InStateEightAMemberWithoutAGroupIsAcceptedAndMakesTheGroupFirst) {
    TmComponent& line = OpticalLine(9);
    SetState(8);
    // In the ordinary state an empty STM-1 offers no AU-3v, as the offer table above shows.
    EXPECT_EQ(OfferOf(line, 50), "(0)(1)(2)");
    TmComponent* member = Add(line, 50, {1});
    ASSERT_NE(member, nullptr);
    TmHopVcg* group = dynamic_cast<TmRsMs&>(line).GetVcgNode();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetLayerInfo().GetPosition().GetLevel(1), 0);
    std::list<TmComponent*> children;
    line.GetActiveChildren(children, 2);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.front(), group) << "the group first";
}

}  // namespace lines_test
