/*
 * Checks the high-order paths, AU and STS nodes, that a line carries. Adding one places a
 * receiver, a foreground transmitter and a background transmitter at the path's first timeslot,
 * and tells the background which timeslot is in use and how many the line has. Further tests cover
 * how positions turn into element names, which children a path offers, how a child changes the
 * background's next-generation flag, and what remains when just one direction exists. As in the
 * other layer tests, looped cases end by removing the interface and resetting the state.
 */
#include <gtest/gtest.h>

#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_hop.h"

namespace paths_test {

using layers_testing::Levels;
using layers_testing::TmLayersTest;

class TmPathsTest : public TmLayersTest {
protected:
    // The background parameters belong to the application and not to the path node, so they can
    // still be read after the path is removed.
    DbBgHpAppParamTx& Background() const { return dynamic_cast<DbBgHpAppParamTx&>(Param("SdhHpBGTx")); }
    std::vector<unsigned int> Foreground() const { return Background().GetForegroundTimeslotsNumber().GetValue().GetList(); }
};

TEST_F(TmPathsTest, AnAu4InAnStm16IsPlacedAtItsLineTimeslot) {
    TmComponent& line = OpticalLine(7);
    TmComponent* au4 = Add(line, 16, {2, 1});  // one-based (3, 2)
    ASSERT_NE(au4, nullptr);
    EXPECT_STREQ(dynamic_cast<TmHop&>(*au4).GetRow().class_name, "TmAu4");
    EXPECT_EQ(ElementOf(*au4), "Au4[@c='3'][@b='2'][@a='0']");
    EXPECT_EQ(RxPath(*au4), RxPath(line) + "Au4[@c='3'][@b='2'][@a='0']/");
    for (const char* app : {"SdhHpRx", "SdhHpFGTx", "SdhHpBGTx"}) {
        // The first timeslot is 2 * 12 + 1 * 3 = 27, counted from 0. All three applications get
        // the same one.
        EXPECT_EQ(Level1(app), 27) << app;
        EXPECT_EQ(Param(app).GetMapping(), 12) << app;
        EXPECT_EQ(Param(app).GetStandard(), 3) << app;
        EXPECT_EQ(Param(app).GetLayerName(), "Au4") << app;
    }
    // The background needs the line's full size, 48 timeslots for an STM-16, besides the list of
    // those the foreground uses.
    EXPECT_EQ(Background().GetMaximumTimeslot(), 48u);
    EXPECT_EQ(Foreground(), (std::vector<unsigned int>{27}));
    EXPECT_EQ(LeafBranchName(5), "SdhHpRx");
    EXPECT_TRUE(Mountable());
    const auto* rx = Entry("SdhHpRx");
    const auto* fg = Entry("SdhHpFGTx");
    ASSERT_TRUE(rx && fg && Entry("SdhHpBGTx"));
    EXPECT_EQ(rx->CoupleId, fg->NumId);
    // Only the foreground transmitter is coupled with the receiver; the background one hangs below
    // the multiplex section without a partner.
    EXPECT_EQ(fg->CoupleId, rx->NumId);
    EXPECT_EQ(rx->ParentId, Entry("SdhMsRx")->NumId);
    EXPECT_EQ(Entry("SdhHpBGTx")->ParentId, Entry("SdhMsTx")->NumId);
    // A second mount lists the path once.
    au4->Mount();
    EXPECT_EQ(Foreground(), (std::vector<unsigned int>{27}));
    // Two entries of the interface, four of the line and three of the path: mounting again must
    // not add entries either.
    EXPECT_EQ(Structure().GetElements().size(), 2u + 4u + 3u);

    ASSERT_EQ(line.RemoveChild(au4->GetLayerInfo()), 0);
    ExpectReleased({"SdhHpRx", "SdhHpFGTx", "SdhHpBGTx"});
    // A timeslot left in the list would keep the background from treating it as free, so the
    // removal has to take it out.
    EXPECT_EQ(Foreground(), std::vector<unsigned int>{});
    EXPECT_EQ(LeafBranch(5), 0);
    EXPECT_FALSE(Mountable());
}

// One path on one line, with a zero-based position of as many levels as that line needs for the
// type.
struct AttributeCase {
    const char* what;
    int interface;
    int line;
    int type;
    Levels position;
    const char* element;
    unsigned int maximum;
};

TEST_F(TmPathsTest, PathAttributesByTheirLine) {
    // Used levels are written one-based and levels the type doesn't use as "0". Larger lines need
    // more attributes: on an STM-16 an AU-3 at (2, 1, 0) becomes c='3', b='2', a='1', while on an
    // STM-1 the single level 1 becomes just a='2'.
    const AttributeCase cases[] = {
        {"AU-3 (3, 2, 1) in an STM-16", 6, 7, 17, {2, 1, 0}, "Au3[@c='3'][@b='2'][@a='1']", 48},
        {"AU-4 in an STM-1", 6, 9, 16, {0}, "Au4[@b='0'][@a='0']", 3},
        {"AU-3 (2) in an STM-1", 6, 9, 17, {1}, "Au3[@a='2']", 3},
        {"AU-3 in an STM-0e", 4, 54, 17, {0}, "Au3[@a='0']", 1},
        {"STS-1 in an STS-1e", 4, 56, 40, {0}, "Sts1[@a='0']", 1},
        {"STS-1 (0, 2) in an OC-3", 6, 32, 40, {0, 2}, "Sts1[@b='1'][@a='3']", 3},
        {"AU-4-8c (1, 2) in an STM-16", 6, 7, 12, {1, 2}, "Au4_8c[@c='2'][@b='3'][@a='0']", 48},
        {"AU-4-4c (1) in an STM-16", 6, 7, 13, {1}, "Au4_4c[@c='2'][@b='0'][@a='0']", 48},
        {"AU-4-16c in an STM-16", 6, 7, 11, {0}, "Au4_16c[@c='0'][@b='0'][@a='0']", 48},
        {"AU-4-4c in an STM-4", 6, 8, 13, {0}, "Au4_4c[@b='0'][@a='0']", 12},
        {"AU-4-2c (2) in an STM-4", 6, 8, 15, {2}, "Au4_2c[@b='3'][@a='0']", 12},
        {"STS-3c (3, 0) in an OC-12", 6, 31, 39, {3, 0}, "Sts3c[@b='4'][@a='1']", 12},
    };
    for (const AttributeCase& c : cases) {
        TmComponent* interface = AddInterface(c.interface);
        ASSERT_NE(interface, nullptr) << c.what;
        TmComponent* line = Add(*interface, c.line);
        ASSERT_NE(line, nullptr) << c.what;
        TmComponent* path = Add(*line, c.type, c.position);
        ASSERT_NE(path, nullptr) << c.what;
        EXPECT_EQ(ElementOf(*path), c.element) << c.what;
        EXPECT_EQ(Background().GetMaximumTimeslot(), c.maximum) << c.what;
        // The expected timeslot comes from the line itself, so this checks that the path writes
        // what its parent computes and not a second calculation of its own.
        EXPECT_EQ(Level1("SdhHpRx"), line->GetChildTimeslot(c.type, path->GetLayerInfo().GetPosition())) << c.what;
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(c.interface)), 0) << c.what;
        SetState(0);
    }
}

TEST_F(TmPathsTest, WhatPathsOffer) {
    struct Case {
        const char* what;
        int line;
        int type;
        Levels position;
        // The order counts, as the vectors are compared element by element; type 46, the pattern,
        // closes each list.
        std::vector<int> offered;
    };
    const Case cases[] = {
        {"AU-4", 9, 16, {0}, {25, 23, 22, 21, 20, 49, 46}},
        {"AU-3", 9, 17, {0}, {23, 22, 21, 26, 44, 49, 46}},
        {"STS-3c", 31, 39, {0, 0}, {25, 49, 46}},
        {"STS-12c", 31, 36, {0, 0}, {49, 46}},
        {"STS-1", 31, 40, {0, 0}, {43, 42, 41, 26, 44, 49, 46}},
        {"AU-4-4c", 8, 13, {0}, {49, 46}},
    };
    for (const Case& c : cases) {
        TmComponent* path = Add(OpticalLine(c.line), c.type, c.position);
        ASSERT_NE(path, nullptr) << c.what;
        EXPECT_EQ(OfferedTypes(*path), c.offered) << c.what;
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(6)), 0) << c.what;
        SetState(0);
    }
    TmComponent* au4 = Add(OpticalLine(9), 16, {0});
    std::list<TmChildLayerAvailability> available;
    au4->GetAvailableChildren(available, 2);
    // Guards the step to the second entry below.
    ASSERT_GE(available.size(), 2u);
    EXPECT_EQ(std::next(available.begin())->GetNodeType(), 23);
    // 3 TUG-3s * 7 TUG-2s * 4 TU-11s = 84.
    EXPECT_EQ(std::next(available.begin())->GetAvailablePositions().size(), 84u) << "TU-11 in an AU-4";
    ASSERT_NE(Add(*au4, 22, {2, 6, 2}), nullptr);
    // A path carries a single payload, so the TU-12 withdraws every other offer, even the
    // positions it doesn't touch.
    EXPECT_EQ(OfferedTypes(*au4), std::vector<int>{}) << "one child";
}

TEST_F(TmPathsTest, ATu11TakesTwentyEightPositionsInAnAu3) {
    TmComponent* au3 = Add(OpticalLine(9), 17, {0});
    std::list<TmChildLayerAvailability> available;
    au3->GetAvailableChildren(available, 2);
    ASSERT_FALSE(available.empty());
    EXPECT_EQ(available.front().GetNodeType(), 23);
    // Without the TUG-3 level 7 * 4 = 28 positions remain, and TU-11 moves to the front of the
    // offer.
    EXPECT_EQ(available.front().GetAvailablePositions().size(), 28u);
}

TEST_F(TmPathsTest, AGfpChildSetsNextGenStatusAndAPatternClearsIt) {
    TmComponent* au3 = Add(OpticalLine(9), 17, {0});
    ASSERT_NE(Add(*au3, 49, {0}), nullptr);
    // The flag follows the path's current child. The GFP channel sets it, and the TU-12 that takes
    // its place must clear it again.
    EXPECT_TRUE(Background().GetNextGenStatus());
    ASSERT_EQ(au3->RemoveChild(TmLayerInfo(49)), 0);
    ASSERT_NE(Add(*au3, 22, {0, 0}), nullptr);
    EXPECT_FALSE(Background().GetNextGenStatus());
}

TEST_F(TmPathsTest, CompletingTheTreeGivesAnEmptyPathItsPattern) {
    TmComponent* sts1 = Add(OpticalLine(32), 40, {0, 1});
    ASSERT_NE(sts1, nullptr);
    // Adds the default payload to a path that has none, below the path's receiver in the
    // structure.
    sts1->CompleteTree();
    std::list<TmComponent*> children;
    sts1->GetActiveChildren(children, 2);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children.front()->GetLayerInfo().GetNodeType(), 46);
    EXPECT_EQ(Entry("PtrnSdhRx_1")->ParentId, Entry("SdhHpRx")->NumId);
    EXPECT_FALSE(Background().GetNextGenStatus());
    sts1->CompleteTree();
    // The list still holds the pattern from the first call, so a size of 1 needs two things: the
    // second completion adds nothing, and GetActiveChildren replaces the list's contents rather
    // than appending.
    sts1->GetActiveChildren(children, 2);
    EXPECT_EQ(children.size(), 1u) << "once";
}

TEST_F(TmPathsTest, ATransmitOnlyPathMountsItsTransmittersAndCouplesNothing) {
    ASSERT_EQ(Test().SetTestMode(1), 0);
    TmComponent& line = OpticalLine(7);
    // Built by hand because the fixture's Add can't set a direction; unused levels have to be
    // given as -1.
    TmLayerInfo info(16);
    info.SetPosition(TmPosition(0, 0, -1, -1, -1));
    info.SetDirection(1);
    TmComponent* au4 = nullptr;
    ASSERT_EQ(line.AddChild(info, &au4), 0);
    EXPECT_EQ(Entry("SdhHpRx"), nullptr);
    ASSERT_NE(Entry("SdhHpFGTx"), nullptr);
    // With no receiver in the tree there is no partner, so the transmitter keeps the "no node" id.
    EXPECT_EQ(Entry("SdhHpFGTx")->CoupleId, DbTestStructureContainer::kNoNode);
    EXPECT_NE(Entry("SdhHpBGTx"), nullptr);
    EXPECT_EQ(App("SdhHpBGTx").GetDescription(), *au4->GetLayerInfo().GetDataPath(1, 1));
    // Empty rather than "INVALID": the receiver was never mounted, not mounted and then released.
    EXPECT_EQ(App("SdhHpRx").GetDescription(), "");
}

}  // namespace paths_test
