// A bounded random run over what the relay takes from outside: VARIANTs of
// any type, shape, bounds, element type and contents for its two
// VARIANT-taking methods, texts of any units, and command-line words
// (fuzz/relay_input.h). Nothing crashes, and the relay still answers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/automation_relay/fuzz/relay_input.h"
#include "tools/automation_relay/tests/relay_fixture.h"

namespace {

using relay_testing::RelayTest;

TEST_F(RelayTest, RandomInputsLeaveTheRelaySound) {
    advise(sink_);
    auto* relay = static_cast<UvarinObject*>(relay_.p);
    std::mt19937 random(44);
    std::vector<std::uint8_t> input;
    for (int run = 0; run < 4000; ++run) {
        input.resize(random() % 96);
        for (std::uint8_t& byte : input) byte = static_cast<std::uint8_t>(random());
        relay_fuzz::exercise(relay, input.data(), input.size());
    }
    ASSERT_EQ(response_->OperationComplete(), S_OK);
    EXPECT_EQ(send(u"*IDN?"), S_OK);
    EXPECT_EQ(status(), UVARINLib::STATUS_INPROGRESS);
}

}  // namespace
