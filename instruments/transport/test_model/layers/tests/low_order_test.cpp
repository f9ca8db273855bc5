/*
 * Checks the low-order tributaries, TU and VT nodes inside a high-order path. Each position has to
 * appear in three forms: one-based attributes in the element name, a single tributary index in the
 * foreground applications, and separate TUG-3, TUG-2 and TU numbers in the background transmitter,
 * which fills the rest of the signal. The TU-3 has applications of its own and treats its
 * background transmitter differently from the smaller tributaries. The last test covers the
 * background parameters before any path has used them and after a reset.
 */
#include <gtest/gtest.h>

#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_lp_app_param_tx.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_tu3_app_param_tx.h"
#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"

namespace low_order_test {

using layers_testing::Levels;
using layers_testing::TmLayersTest;

class TmLowOrderTest : public TmLayersTest {
protected:
    DbBgLpAppParamTx& Lp() const { return dynamic_cast<DbBgLpAppParamTx&>(Param("SdhLpBGTx")); }
    // Zero-based, outermost first; a reference cast in Lp() throws if the parameter is of another
    // type.
    std::vector<int> LpNumbers() const {
        return {Lp().GetForegroundTug3TimeslotNumber(), Lp().GetForegroundTug2TimeslotNumber(),
                Lp().GetForegroundTuTimeslotNumber()};
    }
    // An AU-4 or AU-3 in an STM-1.
    TmComponent& Au(int type) { return *Add(OpticalLine(9), type, {0}); }
};

TEST_F(TmLowOrderTest, ATu12IsPlacedAtItsTributaryIndexAndTellsTheBackground) {
    TmComponent* tu12 = Add(Au(16), 22, {2, 6, 2});
    ASSERT_NE(tu12, nullptr);
    EXPECT_STREQ(dynamic_cast<TmLop&>(*tu12).GetRow().class_name, "TmTu12");
    EXPECT_EQ(ElementOf(*tu12), "Tu12[@k='3'][@l='7'][@m='3']");
    // (2, 6, 2) is the last of 3 * 7 * 3 = 63 positions, hence the last zero-based index, 62. The
    // element name counts the same levels from 1.
    EXPECT_EQ(Level1("SdhLpRx"), 62);
    EXPECT_EQ(Level1("SdhLpFGTx"), 62);
    EXPECT_EQ(Param("SdhLpRx").GetMapping(), 18);
    EXPECT_EQ(Param("SdhLpRx").GetStandard(), 3);
    EXPECT_EQ(LpNumbers(), (std::vector<int>{2, 6, 2}));
    ASSERT_NE(Entry("SdhLpBGTx"), nullptr);
    // The background transmitter is entered in the structure but has no parent and gets no data
    // path, unlike the two foreground applications.
    EXPECT_EQ(Entry("SdhLpBGTx")->ParentId, DbTestStructureContainer::kNoNode);
    EXPECT_EQ(App("SdhLpBGTx").GetDescription(), "") << "not mounted";
    EXPECT_EQ(Entry("SdhLpRx")->CoupleId, Entry("SdhLpFGTx")->NumId);
    EXPECT_EQ(LeafBranchName(6), "SdhLpRx");
    TmComponent* au4 = tu12->GetParent();
    ASSERT_EQ(au4->RemoveChild(tu12->GetLayerInfo()), 0);
    ExpectReleased({"SdhLpRx", "SdhLpFGTx"});
    // Checked apart from the others because ExpectReleased wants the description "INVALID", and an
    // application that was never mounted keeps an empty one.
    EXPECT_EQ(Entry("SdhLpBGTx"), nullptr);
    EXPECT_EQ(Param("SdhLpBGTx").GetOwner(), nullptr);
    EXPECT_EQ(LeafBranch(6), 0);
}

TEST_F(TmLowOrderTest, TheLeafBranchIsRecordedFromConstruction) {
    TmComponent& au3 = Au(17);
    SetState(3);  // children may not change: nothing is built
    EXPECT_EQ(Add(au3, 23, {3, 1}), nullptr);
    EXPECT_EQ(LeafBranch(6), 0);
    // The same request succeeds once the state allows changes, so the refusal above came from the
    // state and not from the position.
    SetState(1);
    ASSERT_NE(Add(au3, 23, {3, 1}), nullptr);
    EXPECT_EQ(LeafBranch(6), 1);
}

// The numbers are in the order of LpNumbers. An AU-3 has no TUG-3 level, so its tributaries start
// with 0 there and the position's first level becomes the TUG-2 number.
struct BackgroundCase {
    const char* what;
    int parent;
    int type;
    Levels position;
    const char* element;
    int index;
    std::vector<int> numbers;
};

TEST_F(TmLowOrderTest, BackgroundNumbersAndIndexesByTributary) {
    // The index doesn't simply count along the levels. TU-11 (3, 1) gives 10, which is 3 + 7 * 1,
    // where counting four TUs per TUG-2 would give 4 * 3 + 1 = 13. TU-2 (1, 5) gives 7 * 1 + 5 =
    // 12.
    const BackgroundCase cases[] = {
        {"TU-11 (3, 1) in an AU-3", 17, 23, {3, 1}, "Tu11[@l='4'][@m='2']", 10, {0, 3, 1}},
        // The TU's "m" of "0" reads back as -1, in the record's byte.
        {"TU-2 (1, 5) in an AU-4", 16, 21, {1, 5}, "Tu2[@k='2'][@l='6'][@m='0']", 12, {1, 5, 255}},
        {"TU-2 (6) in an AU-3", 17, 21, {6}, "Tu2[@l='7'][@m='0']", 6, {0, 6, 255}},
    };
    for (const BackgroundCase& c : cases) {
        TmComponent* node = Add(Au(c.parent), c.type, c.position);
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(ElementOf(*node), c.element) << c.what;
        EXPECT_EQ(Level1("SdhLpRx"), c.index) << c.what;
        EXPECT_EQ(LpNumbers(), c.numbers) << c.what;
        ASSERT_EQ(Test().RemoveChild(TmLayerInfo(6)), 0) << c.what;
        SetState(0);
    }
}

TEST_F(TmLowOrderTest, AVt15UnderAnSts1) {
    TmComponent* sts1 = Add(OpticalLine(32), 40, {0, 0});
    ASSERT_NE(sts1, nullptr);
    TmComponent* vt = Add(*sts1, 43, {6, 3});
    ASSERT_NE(vt, nullptr);
    EXPECT_EQ(ElementOf(*vt), "Vt15[@l='7'][@m='4']");
    // (6, 3) is the last of the 7 * 4 = 28 VT1.5 positions. The SONET tributary uses the same
    // applications as the TUs, told apart by standard 4 instead of 3.
    EXPECT_EQ(Level1("SdhLpRx"), 27);
    EXPECT_EQ(Param("SdhLpRx").GetStandard(), 4);
    EXPECT_EQ(Param("SdhLpRx").GetMapping(), 37);
    EXPECT_EQ(OfferedTypes(*vt), (std::vector<int>{45, 46}));
}

TEST_F(TmLowOrderTest, ATu3MountsBothTransmittersAndReadsBack) {
    TmComponent* tu3 = Add(Au(16), 20, {2});
    ASSERT_NE(tu3, nullptr);
    // The unused levels are written as "0". Reading the name back must turn them into -1 and the
    // one-based 3 into 2, or the position wouldn't survive the round trip.
    EXPECT_EQ(ElementOf(*tu3), "Tu3[@k='3'][@l='0'][@m='0']");
    TmLayerInfo read;
    TmLayerInfoConverter::Instance().ToLayerInfo(tu3->GetElementName(0, false), read);
    EXPECT_EQ(read.GetNodeType(), 20);
    EXPECT_EQ(read.GetPosition().GetLevels(), (std::array<int, 5>{2, -1, -1, -1, -1}));
    auto& bg = dynamic_cast<DbBgTu3AppParamTx&>(Param("SdhTu3BGTx"));
    EXPECT_EQ(bg.GetForegroundTug3TimeslotNumber(), 2);
    // Here the background transmitter is mounted, on the same transmit path as the foreground one,
    // so all three applications must read "INVALID" after the removal. It still has no parent.
    EXPECT_EQ(App("SdhTu3BGTx").GetDescription(), *tu3->GetLayerInfo().GetDataPath(1, 1));
    EXPECT_EQ(App("SdhTu3FGTx").GetDescription(), *tu3->GetLayerInfo().GetDataPath(1, 1));
    EXPECT_EQ(Entry("SdhTu3BGTx")->ParentId, DbTestStructureContainer::kNoNode);
    EXPECT_EQ(Param("SdhTu3Rx").GetMapping(), 16);
    EXPECT_EQ(Level1("SdhTu3Rx"), 2);
    EXPECT_EQ(LeafBranchName(7), "SdhTu3Rx");
    EXPECT_EQ(OfferedTypes(*tu3), (std::vector<int>{26, 44, 46}));
    ASSERT_EQ(tu3->GetParent()->RemoveChild(tu3->GetLayerInfo()), 0);
    ExpectReleased({"SdhTu3Rx", "SdhTu3FGTx", "SdhTu3BGTx"});
    EXPECT_EQ(LeafBranch(7), 0);
}

TEST_F(TmLowOrderTest, FreshBackgroundParameters) {
    auto& hp = dynamic_cast<DbBgHpAppParamTx&>(Param("SdhHpBGTx"));
    EXPECT_EQ(hp.GetMaximumTimeslot(), 0u);
    EXPECT_TRUE(hp.GetForegroundTimeslotsNumber().GetValue().GetList().empty());
    EXPECT_FALSE(hp.GetNextGenStatus());
    // The foreground numbers start at 1, not 0, until a tributary writes its own.
    EXPECT_EQ(LpNumbers(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(dynamic_cast<DbBgTu3AppParamTx&>(Param("SdhTu3BGTx")).GetForegroundTug3TimeslotNumber(), 1);
    Add(OpticalLine(9), 16, {0});
    EXPECT_EQ(hp.GetMaximumTimeslot(), 3u);
    // A reset empties the foreground list although the AU-4 is still in the tree. The maximum
    // describes the line and stays.
    hp.SetDefaults();
    EXPECT_TRUE(hp.GetForegroundTimeslotsNumber().GetValue().GetList().empty());
    EXPECT_EQ(hp.GetMaximumTimeslot(), 3u) << "kept";
}

}  // namespace low_order_test
