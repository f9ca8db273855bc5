/*
 * Checks the transmit group's parameters by what they hold and by what they send. The tests place
 * member applications at DataPaths, add them to the group or remove them, and compare its two
 * views of the membership, the entries keyed by DataPath and the ordered list of names, with the
 * messages the recording link took. Reading those messages also uses them up, so a test calls
 * Sent() before the step it measures to drop what the setup sent. One test looks at a member's own
 * parameters instead, and the last reads the group from a second thread while it changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace {

using Names = std::vector<std::string>;

// The transmit group's parameters owned by the test tree, and member
// applications placed at the DataPaths a test gives, over the recording link.
class VcgTest : public ControllerTest {
protected:
    struct Member {
        ApfTestApplication application;
        ApfTestApplication path;
    };
    // The database objects go while the group and the fixture's application still exist, since
    // this body runs before any member or base is destroyed.
    ~VcgTest() override {
        for (auto& member : members_) member->application.DestroyDbObjects();
    }
    Member& Place(const std::string& name, const std::string& data_path) {
        // Each Member has its own heap allocation, so the references handed to a test stay valid
        // when the vector grows.
        auto& member = *members_.emplace_back(
            new Member{ApfTestApplication(ApfIdentifier(name, 0)), ApfTestApplication(ApfIdentifier("SdhHpFGTx", 0))});
        member.application.SetMainApp(&application);
        member.application.SetAppParam(MakeLayerAppParam<DbVcgMemberAppParam>(name));
        member.application.GetAppParam()->RegisterOwner(&owner);
        member.application.GetAppParam()->SetDataPath(data_path);
        return member;
    }
    void Add(Member& member) { group.AddMember(member.application, member.path); }
    std::set<std::string> Keys() const {
        // The seed shows that GetMembers replaces the content of the set: were it only to add,
        // "left over" would turn up in every comparison.
        std::set<std::string> keys{"left over"};
        EXPECT_TRUE(group.GetMembers(keys));
        return keys;
    }
    // The messages sent to the group since the last call, without its key.
    std::vector<std::string> Sent() {
        const std::string& name = group.GetIdentifier().GetFullName();
        // The group's full name in hex with a closing zero byte, as it stands in a message after
        // the operation.
        const std::string key = ModulePeer::ToHex(std::vector<std::uint8_t>(name.begin(), name.end())) + " 00";
        std::vector<std::string> sent;
        // The operation takes two hex digits and a space, so the key of a message for this group
        // starts at position 3; others are dropped. Cutting the key out turns "CA <key> C8" into
        // "CA C8".
        for (const std::string& message : application.platform.Take())
            if (message.find(key) == 3) sent.push_back(message.substr(0, 2) + message.substr(3 + key.size()));
        return sent;
    }
    // Only the operation of each update, and each event whole.
    std::vector<std::string> Operations() {
        std::vector<std::string> operations;
        // An update also carries values, which these tests don't compare, so it is cut to its
        // operation; an event keeps the byte that tells an add from a remove.
        for (const std::string& message : Sent()) operations.push_back(message.starts_with("C8") ? "C8" : message);
        return operations;
    }

    DbVcgAppParam group{DbObjectIdentifier("VcgTx", "AppParam")};
    // Declared after the group it refers to, and therefore destroyed before it.
    Owned owned{*this, group};

private:
    std::vector<std::unique_ptr<Member>> members_;
};

TEST_F(VcgTest, ANewGroupIsEmptyEditableAndSentOnlyWhenWritten) {
    EXPECT_EQ(group.GetMemberCount(), 0u);
    EXPECT_EQ(Keys(), std::set<std::string>{});
    EXPECT_EQ(group.GetVcgMemberType(), 0);
    EXPECT_EQ(group.GetVcgNumber(), 0u);
    EXPECT_EQ(group.GetVcgMemberAppId(), Names{});
    for (const DbDataBase* member : group.GetMembers())
        EXPECT_EQ(member->GetState(), ObjectStateEditable) << member->GetIdentifier().GetName();
    EXPECT_EQ(group.FindMember(DbDataIdentifier("AddMemberEvent")), nullptr) << "events are no members";
    EXPECT_TRUE(Sent().empty());
    group.SetVcgNumber(2);
    group.SetVcgMemberType(15);
    EXPECT_EQ(Operations(), (Names{"C8", "C8"}));

    // From here a write must throw, and it must leave both the value and the link untouched: the
    // number stays 2 and nothing is sent.
    group.SetMembersState(ObjectStateReadOnly);
    EXPECT_EQ(std::get<1>(db_testing::Refusal([&] { group.SetVcgNumber(5); })), "Cannot edit this attribute");
    EXPECT_EQ(group.GetVcgNumber(), 2u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(VcgTest, AddingKeysByDataPathSendsTheGroupThenTheAddEvent) {
    Member& b = Place("VcgMemberTx_1", "b");
    Member& a = Place("VcgMemberTx_2", "a");
    Member& c = Place("VcgMemberTx_3", "c");
    // Drops whatever placing the three members sent, so that the next check sees the first add
    // alone.
    Sent();
    Add(b);
    EXPECT_EQ(Operations(), (Names{"C8", "CA C8"}));
    Add(a);
    Add(c);
    EXPECT_EQ(Keys(), (std::set<std::string>{"a", "b", "c"}));
    // The names keep the order of adding, b, a, c, while the keys above compare as a sorted set.
    EXPECT_EQ(group.GetVcgMemberAppId(), (Names{"VcgMemberTx_1", "VcgMemberTx_2", "VcgMemberTx_3"}));
    EXPECT_EQ(group.GetMemberApplication("a"), &a.application);
    EXPECT_EQ(group.GetPathApplication("c"), &c.path);
    EXPECT_EQ(group.GetMemberApplication("d"), nullptr);

    // A DataPath already there keeps its first entry; the name and the event come again.
    Member& again = Place("VcgMemberTx_4", "a");
    Sent();
    Add(again);
    EXPECT_EQ(group.GetMemberCount(), 3u);
    EXPECT_EQ(group.GetMemberApplication("a"), &a.application);
    EXPECT_EQ(group.GetPathApplication("a"), &a.path);
    // The names and the entries now differ in length: the fourth name is appended although the
    // count of DataPaths stays at 3.
    EXPECT_EQ(group.GetVcgMemberAppId().back(), "VcgMemberTx_4");
    EXPECT_EQ(Operations(), (Names{"C8", "CA C8"}));
}

TEST_F(VcgTest, RemovingDropsEveryOccurrenceOfTheNameAndAnAbsentDataPathChangesNothing) {
    Member& a = Place("VcgMemberTx_1", "a");
    Member& b = Place("VcgMemberTx_2", "b");
    Add(a);
    Add(b);
    // The second add of a leaves two DataPaths but three names: VcgMemberTx_1, VcgMemberTx_2,
    // VcgMemberTx_1. One removal must take both outer names.
    Add(a);
    Sent();
    group.RemoveMember(a.application);
    EXPECT_EQ(Keys(), std::set<std::string>{"b"});
    EXPECT_EQ(group.GetVcgMemberAppId(), Names{"VcgMemberTx_2"});
    EXPECT_EQ(group.GetPathApplication("a"), nullptr);
    EXPECT_EQ(Operations(), (Names{"C8", "CA C9"}));

    // Cleared first, so that the trace found below can only come from the second removal.
    quor::win::clear_trace();
    group.RemoveMember(a.application);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(group.GetVcgMemberAppId(), Names{"VcgMemberTx_2"});
    EXPECT_TRUE(quor::win::wait_for_trace("DbVcgAppParam::RemoveMember(): a is no member of VcgTx", 0));
}

TEST_F(VcgTest, DefaultsClearTheKindAndNamesButKeepTheNumberAndTheMembers) {
    Member& a = Place("VcgMemberTx_1", "a");
    group.SetVcgNumber(4);
    group.SetVcgMemberType(13);
    Add(a);
    // Afterwards the two views disagree on purpose: the list of names is empty while the entry for
    // "a" is still there. The type falls from 13 to 0 and the number stays 4.
    group.SetDefaults();
    EXPECT_EQ(group.GetVcgMemberType(), 0);
    EXPECT_EQ(group.GetVcgMemberAppId(), Names{});
    EXPECT_EQ(group.GetVcgNumber(), 4u);
    EXPECT_EQ(Keys(), std::set<std::string>{"a"});
}

TEST_F(VcgTest, AMembersParametersAreEditableFromTheStartAndKeptByTheirDefaults) {
    Member& member = Place("VcgMemberRx_1", "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm1/Au3v/");
    auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.application.GetAppParam());
    // The literal is split because a hex escape takes every hex digit that follows: joined, the
    // "A" of "AppParam" would become part of the escape.
    EXPECT_EQ(parameters.GetIdentifier().GetFullName(), "VcgMemberRx_1\xA7" "AppParam");
    for (const DbDataBase* data : parameters.GetMembers())
        EXPECT_EQ(data->GetState(), ObjectStateEditable) << data->GetIdentifier().GetName();
    EXPECT_EQ(parameters.GetVcgNumber(), 0u);
    EXPECT_EQ(parameters.GetVcgMemberType(), 0u);
    EXPECT_EQ(parameters.GetHopTestAppId(), "");
    // The cast succeeds only if the stored member has exactly this type, so it pins the width,
    // which a comparison of values would not.
    EXPECT_NE(dynamic_cast<DbData<std::uint32_t>*>(parameters.FindMember(DbDataIdentifier("VcgMemberType"))), nullptr)
        << "32 bits on the wire";

    parameters.SetHopTestAppId("SdhHpRx_1");
    EXPECT_TRUE(parameters.SetVcgMemberType(15)) << "sent";
    parameters.SetMapping(15);
    // Of the three values just set, the application's identifier and the type survive, while the
    // mapping goes from 15 back to 0.
    parameters.SetDefaults();
    EXPECT_EQ(parameters.GetHopTestAppId(), "SdhHpRx_1");
    EXPECT_EQ(parameters.GetVcgMemberType(), 15u);
    EXPECT_EQ(parameters.GetMapping(), 0) << "the placement's own defaults";
}

// Clients read the members from their own threads while the tree changes them.
TEST_F(VcgTest, MembersReadFromAnotherThreadWhileTheTreeChangesThem) {
    Member& a = Place("VcgMemberTx_1", "a");
    Member& b = Place("VcgMemberTx_2", "b");
    std::atomic<bool> done{false};
    // Needs no atomic: only the client thread writes it, and the test reads it after the join.
    std::size_t largest = 0;
    std::thread client([&] {
        std::set<std::string> keys;
        while (!done) {
            group.GetMembers(keys);
            largest = std::max(largest, keys.size());
            group.GetPathApplication("a");
        }
    });
    // Each round ends with an empty group, so the client meets it with none, one or two members,
    // and never more than two keys.
    for (int round = 0; round < 100; ++round) {
        Add(a);
        Add(b);
        group.RemoveMember(a.application);
        group.RemoveMember(b.application);
    }
    done = true;
    // The join must come before the checks, since it makes the client's last write to largest
    // visible here.
    client.join();
    EXPECT_LE(largest, 2u);
    EXPECT_EQ(group.GetMemberCount(), 0u);
    EXPECT_EQ(group.GetVcgMemberAppId(), Names{});
}

}  // namespace
