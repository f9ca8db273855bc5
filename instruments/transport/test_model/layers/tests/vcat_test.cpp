/*
 * Exercises virtual concatenation on an optical line: one group node and the members that feed it.
 * Members are children of the line beside the group, not below it, and each claims a numbered pair
 * of member applications and a pair of path applications. The group's records hold the member type
 * and count, and these decide whether a payload is offered. The tests follow that shared state
 * through additions, removals in either order and additions that fail, which must leave the tree
 * as it was.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/observer.h"

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_hop_v.h"
#include "instruments/transport/test_model/layers/tm_hop_vcg.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"

namespace vcat_test {

using layers_testing::Levels;
using layers_testing::TmLayersTest;

class TmVcatTest : public TmLayersTest {
protected:
    // The reference cast throws on a mismatch, so an application with another kind of record fails
    // the test at once.
    DbVcgAppParam& Group(const char* app) const { return dynamic_cast<DbVcgAppParam&>(Param(app)); }
    DbVcgMemberAppParam& Member(const std::string& app) const {
        return dynamic_cast<DbVcgMemberAppParam&>(Param(app));
    }
    // Gives null when the line holds no group, which the tests use to see that it is gone.
    TmHopVcg* GroupNode(TmComponent& line) const { return dynamic_cast<TmRsMs&>(line).GetVcgNode(); }
    std::string Chosen(TmComponent* member, const char* which) const {
        return dynamic_cast<TmHopV&>(*member).GetChosenName(which);
    }
    // Every record of the database: its state, its members' states and its
    // values, by key.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        // One buffer serves all objects. Each gets a new stream that starts at the front, and only
        // the bytes that stream counted are copied out.
        std::vector<char> text(1 << 20);
        Db().ForEachObject([&](DbObject& object) {
            std::string& held = records[object.GetIdentifier().GetFullName()];
            // States are kept along with the values, so a notification that changes only a state
            // still shows up as a difference.
            held = std::to_string(object.GetState());
            for (const DbDataBase* member : object.GetMembers()) held += " " + std::to_string(member->GetState());
            DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
            object.Serialize(stream);
            held.append(text.data(), stream.GetSize());
        });
        return records;
    }
    // Whatever a failed addition threw.
    static std::string Thrown(TmComponent& line, int type, Levels levels) {
        // Gives "nothing" whenever Add returns, even with a null node, so a test expecting a
        // message also proves that the failure was thrown and not merely reported.
        try {
            Add(line, type, levels);
        } catch (const ExceptionBase& error) {
            return error.what();
        }
        return "nothing";
    }
};

TEST_F(TmVcatTest, TheFirstMemberMakesTheGroupAndTakesTheFirstPairs) {
    TmComponent& line = OpticalLine(7);
    // The group is added explicitly as type 48 and stands empty at first, so the checks up to the
    // first member describe a group without any.
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    TmHopVcg* group = GroupNode(line);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(ElementOf(*group), "HoVcg[@group='1']");
    for (const char* app : {"VcgRx", "VcgTx"}) {
        EXPECT_EQ(Param(app).GetMapping(), 46) << app;
        EXPECT_EQ(Param(app).GetLayerName(), "HoVcg") << app;
        EXPECT_EQ(Param(app).GetStandard(), 0) << app;
        EXPECT_EQ(Group(app).GetVcgNumber(), 0u) << app;
    }
    auto& bg = dynamic_cast<DbBgHpAppParamTx&>(Param("SdhHpBGTx"));
    EXPECT_TRUE(bg.GetNextGenStatus());
    EXPECT_EQ(Entry("VcgRx")->CoupleId, Entry("VcgTx")->NumId);
    // A group alone carries nothing, so the test cannot be mounted yet and the group offers no
    // children. Both change with the first member below.
    EXPECT_FALSE(Mountable());
    EXPECT_EQ(OfferedTypes(*group), std::vector<int>{}) << "no payload without members";

    TmComponent* member = Add(line, 51, {2, 1});  // one-based (3, 2)
    ASSERT_NE(member, nullptr);
    // The level that is not used is -1 in the position and is written as 0 by the same step of one
    // that turns 2 into 3.
    EXPECT_EQ(ElementOf(*member), "Au4v[@c='3'][@b='2'][@a='0']");
    EXPECT_EQ(Chosen(member, "memberRx"), "VcgMemberRx_1");
    EXPECT_EQ(Chosen(member, "memberTx"), "VcgMemberTx_1");
    EXPECT_EQ(Chosen(member, "hpRx"), "SdhHpRx_1");
    EXPECT_EQ(Chosen(member, "hpTx"), "SdhHpFGTx_1");
    // The member's record names the path application it was paired with, so the two numbers must
    // be claimed together.
    EXPECT_EQ(Member("VcgMemberRx_1").GetHopTestAppId(), "SdhHpRx_1");
    EXPECT_EQ(Member("VcgMemberTx_1").GetHopTestAppId(), "SdhHpFGTx_1");
    // One value, 13 for an AU-4v, appears in the member's record, in the group's record and as the
    // mapping of the path application. The member application's own mapping stays 46, like the
    // group's.
    EXPECT_EQ(Member("VcgMemberRx_1").GetVcgMemberType(), 13u);
    EXPECT_EQ(Group("VcgRx").GetVcgMemberType(), 13);
    EXPECT_EQ(Group("VcgTx").GetMemberCount(), 1u);
    EXPECT_EQ(Level1("SdhHpRx_1"), 27);
    EXPECT_EQ(Param("SdhHpRx_1").GetMapping(), 13);
    EXPECT_EQ(Param("VcgMemberRx_1").GetMapping(), 46);
    EXPECT_EQ(Entry("SdhHpRx_1")->CoupleId, Entry("SdhHpFGTx_1")->NumId);
    EXPECT_EQ(Entry("VcgMemberRx_1")->CoupleId, Entry("VcgMemberTx_1")->NumId);
    // The parent is the line's section application, not VcgRx: members and group are linked
    // through their records, not through the structure.
    EXPECT_EQ(Entry("VcgMemberRx_1")->ParentId, Entry("SdhMsRx")->NumId);
    EXPECT_TRUE(Mountable());
    EXPECT_EQ(OfferedTypes(*group), (std::vector<int>{49, 46}));
}

TEST_F(TmVcatTest, MembersTakeTheLowestFreeIndexAndTheLastOneEmptiesTheGroup) {
    TmComponent& line = OpticalLine(9);
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    TmComponent* first = Add(line, 50, {0});
    TmComponent* second = Add(line, 50, {1});
    TmComponent* third = Add(line, 50, {2});
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(Chosen(third, "memberRx"), "VcgMemberRx_3");
    EXPECT_EQ(Group("VcgRx").GetVcgMemberType(), 15);
    EXPECT_EQ(Member("VcgMemberTx_3").GetVcgMemberType(), 15u);
    // Taking out the middle member leaves a gap at index 2 while 1 and 3 stay in use. The next
    // member must fill that gap and not continue at 4.
    ASSERT_EQ(line.RemoveChild(second->GetLayerInfo()), 0);
    ExpectReleased({"VcgMemberRx_2", "VcgMemberTx_2", "SdhHpRx_2", "SdhHpFGTx_2"});
    EXPECT_NE(Entry("SdhHpBGTx"), nullptr) << "the group's";
    second = Add(line, 50, {1});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Chosen(second, "memberRx"), "VcgMemberRx_2");
    EXPECT_EQ(Chosen(second, "hpTx"), "SdhHpFGTx_2");

    TmHopVcg* group = GroupNode(line);
    // With members present, completion gives the group its payload, so that the removals below
    // have something to take away.
    group->CompleteTree();
    std::list<TmComponent*> payload;
    group->GetActiveChildren(payload, 2);
    ASSERT_EQ(payload.size(), 1u);
    EXPECT_NE(Entry("PtrnVcatRx_1"), nullptr);
    // The group node outlives its members: the last removal resets its type and count and drops
    // its payload, but the background transmitter stays until the group itself is removed.
    for (TmComponent* member : {first, second, third}) ASSERT_EQ(line.RemoveChild(member->GetLayerInfo()), 0);
    EXPECT_EQ(Group("VcgRx").GetVcgMemberType(), 0);
    EXPECT_EQ(Group("VcgTx").GetMemberCount(), 0u);
    // The list still holds the node found earlier, so expecting it to be empty relies on
    // GetActiveChildren starting the list afresh.
    group->GetActiveChildren(payload, 2);
    EXPECT_TRUE(payload.empty()) << "the payload goes with the last member";
    EXPECT_EQ(Entry("PtrnVcatRx_1"), nullptr);
    EXPECT_FALSE(Mountable());
    group->CompleteTree();
    group->GetActiveChildren(payload, 2);
    EXPECT_TRUE(payload.empty()) << "no payload without members";
    EXPECT_NE(Entry("SdhHpBGTx"), nullptr);
    ASSERT_EQ(line.RemoveChild(group->GetLayerInfo()), 0);
    ExpectReleased({"VcgRx", "VcgTx", "SdhHpBGTx"});
    EXPECT_EQ(GroupNode(line), nullptr);
}

// Mountable is set at every member added. Its observers, the state
// controllers of every application the tree holds, are told only when it
// changes, with the first member: told again after any later member, no
// record's state or value would change.
TEST_F(TmVcatTest, OnlyTheFirstMemberTellsMountableAndTellingItAgainChangesNoRecord) {
    // Counts notifications only. It lives on the test's stack, so it is unregistered at the end,
    // before it goes out of scope.
    struct Told : Observer {
        void Update(Subject*, Argument*) override { ++count; }
        int count = 0;
    } told;
    DbTchAppParam& param = *handler->GetTchAppParam();
    param.Register(&told, 0x02);
    TmComponent& line = OpticalLine(7);
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    ASSERT_FALSE(Mountable());
    // Cleared here so that notifications caused by building the group are not credited to the
    // first member.
    told.count = 0;
    ASSERT_NE(Add(line, 50, {0, 0, 0}), nullptr);
    EXPECT_TRUE(Mountable());
    EXPECT_GE(told.count, 1);
    for (int n = 1; n < 8; ++n) {
        // Reset for each member, so the 0 expected after the addition covers that addition alone.
        told.count = 0;
        ASSERT_NE(Add(line, 50, {0, n / 3 % 4, n % 3}), nullptr) << n;
        EXPECT_EQ(told.count, 0) << n;
        if (n == 4) GroupNode(line)->CompleteTree();  // the payload's controllers too
        const auto records = Records();
        // Sends by hand the notification that later members leave out. Equal records before and
        // after show that leaving it out loses nothing.
        Db().PostNotification(&param, 0xFF, 0);
        EXPECT_EQ(Records(), records) << n;
    }
    // Shows that the comparison means something: with few observers registered, an extra
    // notification would hardly reach anyone.
    EXPECT_GT(param.GetObserverCount(1), 100u) << "the controllers of every application placed";
    param.Unregister(&told);
}

TEST_F(TmVcatTest, AGroupRemovedBeforeItsMembersLeavesThemSafe) {
    TmComponent& line = OpticalLine(9);
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    TmComponent* member = Add(line, 50, {1});
    ASSERT_NE(member, nullptr);
    // With the group gone first, the member's own removal has no group record to update and must
    // still release its applications.
    ASSERT_EQ(line.RemoveChild(GroupNode(line)->GetLayerInfo()), 0);
    EXPECT_EQ(GroupNode(line), nullptr);
    ASSERT_EQ(line.RemoveChild(member->GetLayerInfo()), 0);
    ExpectReleased({"VcgMemberRx_1", "SdhHpRx_1", "VcgRx", "SdhHpBGTx"});
}

TEST_F(TmVcatTest, WithoutAFreePairTheMemberIsNotBuilt) {
    TmComponent& line = OpticalLine(7);
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    DbOwner other;
    // Claims only the transmit half of all 21 pairs. A member needs both halves, so the free
    // receivers are of no use and the search finds no pair.
    for (int n = 1; n <= 21; ++n) Param("VcgMemberTx_" + std::to_string(n)).RegisterOwner(&other);
    const auto keys = Keys();
    const auto entries = Structure().GetElements();
    EXPECT_EQ(Thrown(line, 50, {0, 0, 0}), "Could not find application");
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(Structure().GetElements(), entries);
    // The count must not have been raised by the failed addition, or a later payload offer would
    // rest on a member that does not exist.
    EXPECT_EQ(Group("VcgRx").GetMemberCount(), 0u);
    // The owner is a local object, so each claim is withdrawn before it is destroyed.
    for (int n = 1; n <= 21; ++n) Param("VcgMemberTx_" + std::to_string(n)).UnregisterOwner(&other);
}

TEST_F(TmVcatTest, WithoutTheGroupsFunctionalitiesTheMemberIsNotBuilt) {
    TmComponent& line = OpticalLine(9);
    // State 8 is loading from a file, where a member may come before its group and makes it. That
    // is how an addition of type 50 comes to fail with an error about HoVcg.
    SetState(8);
    ASSERT_TRUE(inventory->ReserveFunctionality(94, 77));
    const auto keys = Keys();
    EXPECT_EQ(Thrown(line, 50, {0}), "Cannot create required child HoVcg");
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(GroupNode(line), nullptr);
    // The member must not keep the application it would have used once the making of its group has
    // failed.
    EXPECT_EQ(Param("VcgMemberRx_1").GetOwner(), nullptr);
    inventory->FreeFunctionality(94, 77);
}

// The SONET counterpart on a smaller line: the element has only the b and a attributes, and both
// the standard and the member type differ from those of the SDH members above.
TEST_F(TmVcatTest, StsMembersUnderAnOc3) {
    TmComponent& line = OpticalLine(32);
    ASSERT_NE(Add(line, 48, {0}), nullptr);
    TmComponent* member = Add(line, 53, {0, 0});
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(ElementOf(*member), "Sts3cv[@b='1'][@a='1']");
    EXPECT_EQ(Param("SdhHpRx_1").GetStandard(), 4);
    EXPECT_EQ(Member("VcgMemberRx_1").GetVcgMemberType(), 26u);
    EXPECT_EQ(OfferOf(line, 52), "-") << "sizes do not mix";
}

}  // namespace vcat_test
