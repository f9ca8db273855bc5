/*
 * Checks how the layer tree answers requests it can't serve: an application name that isn't there,
 * a second-receiver pass over a node with one receiver, and children of impossible types or
 * positions. Each test builds a small tree through the fixture, makes the odd request, then looks
 * at the exception, the saved text or the structure's contents.
 */
#include <gtest/gtest.h>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_pdh.h"

namespace choices_test {

using layers_testing::TmLayersTest;

TEST_F(TmLayersTest, AnApplicationTheFactoryLacksIsRefusedByName) {
    TmComponent& line = OpticalLine(9);
    try {
        TmLayerApps::Find(line, "SdhHpRx_22");
        // Reached only when Find returns; without it, a lookup that doesn't throw would pass
        // unnoticed.
        ADD_FAILURE() << "found";
    } catch (const ExceptionRuntimeError& error) {
        EXPECT_STREQ(error.what(), "Could not find application");
    }
    EXPECT_EQ(TmLayerApps::Find(line, "SdhHpRx_22", false), nullptr);
}

// A second-receiver pass over a node without one asks none of its
// applications and still walks its children.
TEST_F(TmLayersTest, TheSecondReceiverPassOfANodeWithoutOneIsSkipped) {
    TmComponent& e3 = BncChild(26);
    ASSERT_FALSE(dynamic_cast<TmPdh&>(e3).HasSecondReceiver());
    e3.CompleteTree();
    std::vector<char> buffer(64 * 1024, 0);
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    dynamic_cast<TmComposite&>(e3).SaveContent(stream, 0, true);
    const std::string text(buffer.data(), stream.GetSize());
    EXPECT_EQ(text.find("E3OhRx"), std::string::npos) << text;
    EXPECT_NE(text.find("<NumberOfChild>1</NumberOfChild>"), std::string::npos) << text;
}

// A refused change leaves the tree as it was, whatever the client asks.
TEST_F(TmLayersTest, AnyTypeAndLevelsAreRefusedWithoutAChange) {
    TmComponent& line = OpticalLine(7);
    const auto keys = Keys();
    const auto entries = Structure().GetElements().size();
    // On an STM-16 an AU-4 at (l1, l2) starts at timeslot 12 * l1 + 3 * l2, so (4, 0) would start
    // at 48, one past the last, 47. With the largest int as l1 that product would overflow if it
    // were computed before a range check.
    const std::pair<int, layers_testing::Levels> asks[] = {
        {99, {0}}, {-1, {0}}, {16, {4, 0}}, {16, {-5, 2}}, {17, {0, 0, 3}}, {11, {1}}, {46, {0}}, {28, {0}},
        {16, {2147483647, 2147483647, 2147483647, 2147483647, 2147483647}}};
    for (const auto& [type, levels] : asks) {
        int result = 0;
        EXPECT_EQ(Add(line, type, levels, &result), nullptr) << type;
        EXPECT_NE(result, 0) << type;
    }
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(Structure().GetElements().size(), entries);
}

}  // namespace choices_test
