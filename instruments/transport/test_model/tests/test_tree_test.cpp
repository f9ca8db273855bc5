#include <gtest/gtest.h>

#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::TmTreeTest;
using Strings = std::vector<std::string>;

TEST_F(TmTreeTest, AFreshTreeHoldsTheRootAndTheTestOnly) {
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Keys(), (Strings{"/Pirrow/", "/Pirrow/Test[@id='1']/"}));
    std::list<TmChildLayerAvailability> available;
    Test().GetAvailableChildren(available, 2);
    std::vector<int> types;
    for (const auto& a : available) {
        types.push_back(a.GetNodeType());
        ASSERT_EQ(a.GetAvailablePositions().size(), 1u);
        EXPECT_EQ(a.GetAvailablePositions().front().GetLevels(), (TmPosition(0, -1, -1, -1, -1).GetLevels()));
    }
    EXPECT_EQ(types, (std::vector<int>{6, 4, 2}));
    TmComponent* node = &Root();
    EXPECT_EQ(Root().GetInterfaceManager()->GetInterface("/Pirrow/Nothing/", &node), E_FAIL);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(State(), 0);
}

TEST_F(TmTreeTest, ABncInterfaceMountsItsThreeConnectors) {
    int result = -1;
    TmComponent* bnc = AddInterface(4, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(bnc, nullptr);
    const auto& paths = bnc->GetLayerInfo().GetDataPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].GetDataPath(), "/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Rx']/");
    EXPECT_EQ(paths[0].GetDirection(), 0);
    EXPECT_EQ(paths[1].GetDataPath(), "/Pirrow/Test[@id='1']/Bnc[@id='1'][@dir='Tx']/");
    EXPECT_EQ(paths[1].GetDirection(), 1);
    EXPECT_EQ(paths[2].GetDataPath(), "/Pirrow/Test[@id='1']/Bnc[@id='2'][@dir='Rx']/");
    EXPECT_EQ(paths[2].GetDirection(), 0);
    EXPECT_EQ(State(), 1);
}

}  // namespace
