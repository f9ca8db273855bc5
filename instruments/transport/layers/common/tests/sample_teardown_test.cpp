#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/database/tests/stream_buffers.h"

namespace {

// The receiving direction of the sample layer, built and torn down again and
// again over the module link while the peer keeps sending its statistics:
// the objects go while the message task is applying updates to them.
class SampleTeardownTest : public ControllerTest {
protected:
    SampleTeardownTest() : ControllerTest(true) {}

    // The statistics' members as the module sends them.
    static std::vector<std::uint8_t> StatisticBody() {
        sample::Statistic statistic;
        db_testing::Written<DbBinaryStream> body;
        statistic.Serialize(body.writer);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.writer.GetBuffer());
        return {bytes, bytes + body.writer.GetSize()};
    }
};

TEST_F(SampleTeardownTest, ALayerTornDownWhileThePeerFloodsItIsNeverTouchedAfter) {
    const std::vector<std::uint8_t> body = StatisticBody();
    std::atomic<bool> flooding{true};
    std::thread module([&] {
        while (flooding) {
            application.platform.Peer().Send(200, "SmplRx\xA7Statistic", body);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    std::mt19937 random(32);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int rounds = 0;
    for (; rounds < 1000 && std::chrono::steady_clock::now() < end; ++rounds) {
        sample::SmplRx rx;
        rx.SetMainApp(&application);
        rx.CreateDbObjects();
        rx.CreateControllers();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        rx.DestroyControllers();
        rx.DestroyDbObjects();
        quor::win::clear_trace();
    }
    flooding = false;
    module.join();
    EXPECT_GT(rounds, 100);
}

}  // namespace
