/*
 * Exercises the rules a test node applies to its mode, its children and its mount requests, on the
 * fixture's live tree. Small helpers turn the list-filling queries into values that can be
 * compared, and StubMaker puts a stub in place of a node type for the length of a test. Mode and
 * handler state are set before the step under test, since offers depend on the mode and mount
 * requests on the state.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_model/tests/stub_layer.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::StubLayer;
using tree_testing::StubMaker;
using tree_testing::TmTreeTest;

std::list<int> Modes(TmTest& test) {
    std::list<int> modes;
    test.GetAvailableTestModes(modes);
    return modes;
}

// Any non-zero answer becomes null, so callers have one pointer to test.
TmComponent* AddBelow(TmComponent& parent, int type) {
    TmComponent* made = nullptr;
    TmLayerInfo info(type);
    return parent.AddChild(info, &made) == 0 ? made : nullptr;
}

std::vector<int> Offered(TmComponent& node) {
    std::list<TmChildLayerAvailability> available;
    node.GetAvailableChildren(available, 2);
    std::vector<int> types;
    for (const auto& a : available) types.push_back(a.GetNodeType());
    return types;
}

TEST_F(TmTreeTest, DualReceiveNeedsTheOptionAndOnlyDsnBelowTheInterface) {
    EXPECT_EQ(Modes(Test()), (std::list<int>{0, 1, 2}));
    // Owner 77 takes functionality 111, which mode 2 needs; it must be freed again or the refusals
    // below would have two possible causes.
    ASSERT_TRUE(inventory->ReserveFunctionality(111, 77));
    EXPECT_EQ(Test().SetTestMode(2), 1) << "without the option";
    EXPECT_EQ(Modes(Test()), (std::list<int>{0, 1}));
    inventory->FreeFunctionality(111, 77);

    ASSERT_NE(AddInterface(6), nullptr);
    EXPECT_EQ(Test().SetTestMode(2), 1) << "with an optical interface";
    EXPECT_EQ(Test().RemoveChild(TmLayerInfo(6)), 0);
    // A mounted interface leaves the state at 1, so it is put back to 0, the state of a fresh
    // tree.
    SetState(0);

    StubMaker line(56);
    ASSERT_EQ(Test().SetTestMode(1), 0);
    TmComponent* bnc = AddInterface(4);
    ASSERT_NE(bnc, nullptr);
    ASSERT_NE(AddBelow(*bnc, 56), nullptr);
    // A refused mode change answers 1 and leaves the mode as it was, here 1.
    EXPECT_EQ(Test().SetTestMode(2), 1) << "with a line below the BNC";
    EXPECT_EQ(Modes(Test()), (std::list<int>{0, 1}));
    EXPECT_EQ(Test().GetTestMode(), 1);
}

TEST_F(TmTreeTest, InDualReceiveTheOpticalInterfaceIsNotOfferedAndTheConnectorsOfferOnlyTheirDsn) {
    ASSERT_EQ(Test().SetTestMode(2), 0);
    EXPECT_EQ(Offered(Test()), (std::vector<int>{4, 2}));
    EXPECT_EQ(handler->GetTchAppParam()->GetTestMode(), 2);
    TmComponent* bnc = AddInterface(4);
    ASSERT_NE(bnc, nullptr);
    EXPECT_EQ(Offered(*bnc), (std::vector<int>{44}));
    EXPECT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    SetState(0);
    // Removing the last interface clears the tree and its mode falls back to 0, so mode 2 has to
    // be set again.
    ASSERT_EQ(Test().SetTestMode(2), 0);
    TmComponent* bantam = AddInterface(2);
    ASSERT_NE(bantam, nullptr);
    EXPECT_EQ(Offered(*bantam), (std::vector<int>{45}));
}

TEST_F(TmTreeTest, AChildOfAConnectorGetsItsRelationsRecoveredReferenceAndStandard) {
    StubMaker ds3(44);
    StubMaker ds1(45);
    ASSERT_EQ(Test().SetTestMode(2), 0);
    TmComponent* bnc = AddInterface(4);
    ASSERT_NE(bnc, nullptr);
    auto* child = dynamic_cast<StubLayer*>(AddBelow(*bnc, 44));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->mounted);
    std::vector<std::string> relations;
    for (const auto& relation : child->GetTestAppRelations())
        relations.push_back(relation->GetParentApplication() + ">" + relation->GetChildApplication());
    // One relation comes from each of the BNC's three connectors, in the order of its data paths:
    // Rx 1, Tx 1, Rx 2.
    EXPECT_EQ(relations, (std::vector<std::string>{"ElecConRxBNC1>Ds3OhRx", "ElecConTxBNC1>Ds3OhTx",
                                                   "ElecConRxBNC2>Ds3OhRx2"}));
    EXPECT_EQ(child->GetLayerInfo().GetTestMode(), 2) << "inherited";
    EXPECT_EQ(MemberOf<unsigned char>(*handler->GetTchAppParam(), "RecoveredReference"), 2);
    EXPECT_EQ(handler->GetTchAppParam()->GetStandard(), 5);
    EXPECT_EQ(child->GetLayerInfo().GetDataPaths().size(), 3u);
    EXPECT_FALSE(inventory->IsFunctionalityAvailable(84, 0)) << "the DS3 layer is reserved";
    // Unlike type 56 in the first test, a type 44 child does not stand in the way of mode 2.
    EXPECT_EQ(Test().SetTestMode(2), 0) << "DS3 only below the BNC";
}

struct MountCase {
    int request;
    unsigned char state;
    bool mountable;
    int expected;
};

TEST_F(TmTreeTest, MountRequestsDependOnTheTestStateAndMountable) {
    // Answer 0 accepts and 1 refuses. Request 1 passes in states 0, 1, 3 and 8 but not in 2 or 4;
    // request 2 passes in 0 and 3 but not in 1 or 4.
    const MountCase cases[] = {
        {0, 0, false, 1}, {0, 1, true, 0},  {1, 0, false, 0}, {1, 1, false, 0}, {1, 3, false, 0},
        {1, 8, false, 0}, {1, 4, false, 1}, {1, 2, false, 1}, {2, 0, false, 0}, {2, 3, false, 0},
        {2, 1, false, 1}, {2, 4, false, 1}, {3, 0, false, 1},
    };
    for (const MountCase& c : cases) {
        SetState(c.state);
        handler->GetTchAppParam()->SetMountable(c.mountable);
        // The 6 is a marker written before each request, so a refused request that still touched
        // the mount would show.
        handler->GetStructure()->SetMount(6);
        // The state is set once more after the other setters, so the request meets the row's state
        // whatever they did to it.
        SetState(c.state);
        const int result = Test().SetMountState(c.request);
        EXPECT_EQ(result, c.expected) << "request " << c.request << " in state " << int(c.state);
        if (result != 0) {
            EXPECT_EQ(handler->GetStructure()->GetMount(), 6) << "unchanged";
        }
    }
}

}  // namespace
