/*
 * Checks the tree's life from a fresh root and test, through adding an interface, to removing it
 * again. Each change is followed through the records it touches: the interface manager's keys, the
 * structure's entries and their couplings, the applications' parameters, the leaf maps, the
 * inventory's reservations and the handler's state. AddInterface starts most of the scenarios, and
 * the later expectations rest on its having mounted the connectors.
 */
#include <gtest/gtest.h>

#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::TmTreeTest;
using Strings = std::vector<std::string>;
using Element = DbTestStructureContainer::TestStructElement;

// These serve both as data paths and as interface manager keys. The first receiver and the
// transmitter share id 1 and differ in direction; the second receiver has id 2.
constexpr char kRx[] = "/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Rx']/";
constexpr char kTx[] = "/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Tx']/";
constexpr char kRx2[] = "/Pirrow/Test[@id='1']/Bnc[@id='2'][@dir='Rx']/";

// Keeps the order of the offers, so the expected vectors check the order as well as the types.
std::vector<int> TypesOf(const std::list<TmChildLayerAvailability>& available) {
    std::vector<int> types;
    for (const auto& a : available) types.push_back(a.GetNodeType());
    return types;
}

TEST_F(TmTreeTest, AFreshTreeHoldsTheRootAndTheTestOnly) {
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Keys(), (Strings{"/Pirrow/", "/Pirrow/Test[@id='1']/"}));
    std::list<TmChildLayerAvailability> available;
    Test().GetAvailableChildren(available, 2);
    for (const auto& a : available) {
        ASSERT_EQ(a.GetAvailablePositions().size(), 1u);
        EXPECT_EQ(a.GetAvailablePositions().front().GetLevels(), (TmPosition(0, -1, -1, -1, -1).GetLevels()));
    }
    EXPECT_EQ(TypesOf(available), (std::vector<int>{6, 4, 2}));
    // The pointer starts out non-null so that the check for null proves that a failed lookup
    // clears it.
    TmComponent* node = &Root();
    EXPECT_EQ(Root().GetInterfaceManager()->GetInterface("/Pirrow/Nothing/", &node), E_FAIL);
    EXPECT_EQ(node, nullptr);
    // A null out pointer is refused even for a key that exists.
    EXPECT_EQ(Root().GetInterfaceManager()->GetInterface("/Pirrow/", nullptr), E_POINTER);
    EXPECT_EQ(State(), 0);
}

struct ChangeCase {
    const char* what;
    int type;
    TmPosition position;
    int direction;
    int expected;
};

// Each kind of refusal has its own code: 3 for a type not on offer, 4 for a direction that does
// not fit the mode, 2 for a bad position and 5 for removing a child that is not there.
TEST_F(TmTreeTest, RefusedChangesAnswerTheirCodeAndChangeNothing) {
    ASSERT_NE(AddInterface(4), nullptr);
    // Taken after the first interface is in place; each refused change must leave exactly these
    // keys.
    const Strings keys = Keys();
    const ChangeCase adds[] = {
        {"a type no rule lists", 7, TmPosition(), 2, 3},
        {"a second interface", 2, TmPosition(), 2, 3},
        {"a line below the BNC in coupled mode, receive only", 56, TmPosition(), 0, 4},
        {"a line below the BNC out of range", 56, TmPosition(1, -1, -1, -1, -1), 2, 2},
    };
    TmComponent* bnc = nullptr;
    Root().GetInterfaceManager()->GetInterface(kRx, &bnc);
    ASSERT_NE(bnc, nullptr);
    for (const ChangeCase& c : adds) {
        TmLayerInfo info(c.type);
        info.SetPosition(c.position);
        info.SetDirection(c.direction);
        // Type 56 goes to the BNC, while types 7 and 2 go to the test node itself.
        TmComposite& parent = c.type >= 7 && c.type != 7 ? static_cast<TmComposite&>(*bnc) : Test();
        EXPECT_EQ(parent.AddChild(info, nullptr), c.expected) << c.what;
        EXPECT_EQ(Keys(), keys) << c.what;
    }
    EXPECT_EQ(Test().RemoveChild(TmLayerInfo(2)), 5) << "no Bantam";
    EXPECT_EQ(Test().ModifyPosition(TmPosition()), 1);
    EXPECT_EQ(bnc->ModifyPosition(TmPosition()), 1);
}

TEST_F(TmTreeTest, ARuleWhoseFunctionalityIsTakenIsNotOffered) {
    ASSERT_TRUE(inventory->ReserveFunctionality(12, 77)) << "the optical receiver, for another owner";
    std::list<TmChildLayerAvailability> available;
    Test().GetAvailableChildren(available, 2);
    EXPECT_EQ(TypesOf(available), (std::vector<int>{4, 2}));
    int result = -1;
    EXPECT_EQ(AddInterface(6, &result), nullptr);
    // A type whose functionality is taken gets the same answer, 3, as a type no rule lists.
    EXPECT_EQ(result, 3);
    inventory->FreeFunctionality(12, 77);
}

TEST_F(TmTreeTest, ABncInterfaceMountsItsThreeConnectors) {
    int result = -1;
    TmComponent* bnc = AddInterface(4, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(bnc, nullptr);
    const auto& paths = bnc->GetLayerInfo().GetDataPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], TmDataPathType(kRx, 0));
    EXPECT_EQ(paths[1], TmDataPathType(kTx, 1));
    EXPECT_EQ(paths[2], TmDataPathType(kRx2, 0));
    EXPECT_EQ(Keys(), (Strings{"/Pirrow/", "/Pirrow/Test[@id='1']/", kRx, kTx, kRx2}));

    const Element* rx = Entry("ElecConRxBNC1");
    const Element* tx = Entry("ElecConTxBNC1");
    const Element* rx2 = Entry("ElecConRxBNC2");
    // Entry gives null for an application without an entry, so this must hold before the ids are
    // read.
    ASSERT_TRUE(rx && tx && rx2);
    // The three entries couple in a ring: Tx 1 points to Rx 1, Rx 1 to Rx 2, and Rx 2 back to Tx
    // 1.
    EXPECT_EQ(tx->CoupleId, rx->NumId);
    EXPECT_EQ(rx->CoupleId, rx2->NumId);
    EXPECT_EQ(rx2->CoupleId, tx->NumId);

    // The parameters count directions differently from the data paths: a receiver is 2 here but 0
    // in its path, while a transmitter is 1 in both.
    const std::pair<const char*, int> directions[] = {{"ElecConRxBNC1", 2}, {"ElecConRxBNC2", 2}, {"ElecConTxBNC1", 1}};
    for (const auto& [name, direction] : directions) {
        DbAppParamBase& param = *App(name).GetAppParam();
        EXPECT_EQ(param.GetOwner(), static_cast<DbOwner*>(bnc)) << name;
        EXPECT_EQ(param.GetMapping(), 47) << name;
        EXPECT_EQ(param.GetStandard(), 1) << name;
        EXPECT_EQ(param.GetDirection(), direction) << name;
        EXPECT_EQ(param.GetLayerName(), "Bnc") << name;
        EXPECT_TRUE(param.GetCoupled() && param.GetReserved()) << name;
        EXPECT_EQ(App(name).GetDescription(), param.GetDataPath()) << name << " is mounted at its path";
    }
    DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
    // Storing a map under a name is what makes it readable through FindStoredMap. Each receiver
    // stands under key 1 in its own map, and the transmitter is in neither.
    leaves.StoreFirstMap("first");
    leaves.StoreSecondMap("second");
    EXPECT_EQ(*leaves.FindStoredMap("first"), (DbTestLeafBranchStructure::Map{{1, "ElecConRxBNC1"}}));
    EXPECT_EQ(*leaves.FindStoredMap("second"), (DbTestLeafBranchStructure::Map{{1, "ElecConRxBNC2"}}));
    EXPECT_EQ(handler->GetStructure()->GetMount(), 2);
    EXPECT_EQ(State(), 1);
}

TEST_F(TmTreeTest, RemovingTheLastInterfaceUndoesItsMountAndClearsTheTree) {
    // Mode 1 is set first so that the fall back to mode 0 at the end can be seen.
    ASSERT_TRUE(Test().SetTestMode(1) == 0);
    ASSERT_NE(AddInterface(4), nullptr);
    EXPECT_FALSE(inventory->IsFunctionalityAvailable(8, 0));
    EXPECT_EQ(Test().RemoveChild(TmLayerInfo(4)), 0);
    EXPECT_EQ(Structure().GetElements().size(), 0u);
    // Unmounting must undo all that mounting set on each application: the path as its description,
    // the owner and the reservation.
    for (const char* name : {"ElecConRxBNC1", "ElecConRxBNC2", "ElecConTxBNC1"}) {
        DbAppParamBase& param = *App(name).GetAppParam();
        EXPECT_EQ(App(name).GetDescription(), "INVALID") << name;
        EXPECT_EQ(param.GetOwner(), nullptr) << name;
        EXPECT_FALSE(param.GetReserved()) << name;
    }
    EXPECT_EQ(Keys(), (Strings{"/Pirrow/", "/Pirrow/Test[@id='1']/"}));
    // Functionality 8 was taken while the interface was mounted; removal has to give it back, or a
    // later interface could not be offered.
    EXPECT_TRUE(inventory->IsFunctionalityAvailable(8, 0) && inventory->IsFunctionalityAvailable(9, 0));
    EXPECT_EQ(Test().GetTestMode(), 0) << "the cleared tree is coupled";
    // The mount value is 2 after an interface is added and 1 once the last one is gone.
    EXPECT_EQ(handler->GetStructure()->GetMount(), 1);
}

TEST_F(TmTreeTest, AnOpticalInterfaceHasTwoPathsAndStandardTwo) {
    TmComponent* optic = AddInterface(6);
    ASSERT_NE(optic, nullptr);
    const auto& paths = optic->GetLayerInfo().GetDataPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], TmDataPathType("/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/", 0));
    EXPECT_EQ(paths[1], TmDataPathType("/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/", 1));
    for (const char* name : {"OptConRx", "OptConTx"}) EXPECT_EQ(App(name).GetAppParam()->GetStandard(), 2) << name;
    const Element* rx = Entry("OptConRx");
    const Element* tx = Entry("OptConTx");
    ASSERT_TRUE(rx && tx);
    // With only two entries, each couples to the other, where the BNC's three form a ring.
    EXPECT_EQ(rx->CoupleId, tx->NumId);
    EXPECT_EQ(tx->CoupleId, rx->NumId);
    EXPECT_EQ(MemberOf<unsigned char>(*handler->GetTchAppParam(), "RecoveredReference"), 18);
    DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
    leaves.StoreFirstMap("first");
    // The optical receiver is stored under key 2, where the BNC's receivers use key 1.
    EXPECT_EQ(*leaves.FindStoredMap("first"), (DbTestLeafBranchStructure::Map{{2, "OptConRx"}}));
}

}  // namespace
