#include <gtest/gtest.h>

#include <random>

#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using host_testing::HostApplication;
using host_testing::StatisticBody;

const char* const kHandlerRecords[] = {"AppParam",  "Configuration",       "Injection", "Statistic",
                                       "Structure", "LeafBranchStructure", "State",     "Unknown"};
constexpr std::uint8_t kOperations[] = {ModulePeer::Update, ModulePeer::Request, ModulePeer::Event,
                                        ModulePeer::Completed, ModulePeer::RequestedUpdate, 0, 0xFF};

// A seeded stream of messages for the handler's keys: valid statistics and
// events cut, lengthened or with a byte changed, and plain noise.
class MessageMaker {
public:
    explicit MessageMaker(unsigned seed) : random_(seed) {}

    std::vector<std::uint8_t> Next() {
        const std::string key = std::string("TestCaseHandler\xA7") + kHandlerRecords[Pick(std::size(kHandlerRecords))];
        std::vector<std::uint8_t> body = Body();
        std::vector<std::uint8_t> bytes;
        bytes.reserve(1 + key.size() + 1 + body.size());
        bytes.push_back(kOperations[Pick(std::size(kOperations))]);
        if (Pick(8) != 0) {
            bytes.insert(bytes.end(), key.begin(), key.end());
            bytes.push_back(0);
        }
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    }

private:
    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Pick(256)); }
    std::vector<std::uint8_t> Body() {
        std::vector<std::uint8_t> body;
        switch (Pick(4)) {
            case 0: body = StatisticBody(Pick(2), Pick(2), static_cast<std::int64_t>(Pick(1u << 20))); break;
            case 1: body = {static_cast<std::uint8_t>(Pick(2) ? 3 : 100 + Pick(16))}; break;
            case 2: for (std::size_t n = Pick(48); n > 0; --n) body.push_back(Byte()); break;
            default: break;
        }
        switch (Pick(4)) {
            case 0: body.resize(Pick(body.size() + 1)); break;
            case 1: body.push_back(Byte()); break;
            case 2: if (!body.empty()) body[Pick(body.size())] = Byte(); break;
            default: break;
        }
        return body;
    }

    std::mt19937 random_;
};

// The handler takes whatever the module sends for its keys without failing,
// keeps a state of its own table, and applies the next sound report.
TEST(TestCasePeerMessages, RandomMessagesLeaveTheHandlerWorking) {
    HostApplication application;
    application.AddTestNode();
    application.Start();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        MessageMaker maker(seed);
        for (int i = 0; i < 150; ++i) ASSERT_TRUE(application.Peer().Send(maker.Next())) << seed << " " << i;
        // The message task handles them in order: the sound report comes last.
        const std::int64_t mark = 7'000'000 + seed;
        application.Peer().Send(ModulePeer::Update, host_testing::kStatisticKey, StatisticBody(true, false, mark));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        DbTestStatistics& statistic = *application.handler->GetStatistic();
        // Read under the key: the message task writes the record meanwhile.
        auto start = [&] {
            DbAccessKey key(&application.manager);
            return statistic.StartTime().GetValue();
        };
        while (start() != mark && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(start(), mark) << "seed " << seed;
        DbAccessKey key(&application.manager);
        EXPECT_TRUE(statistic.IsMounted().GetValue());
        EXPECT_LE(application.State(), TestStateStopping);
    }
}

}  // namespace

namespace {

// The test state is the host's alone: a module message for it is refused
// with the database's trace and moves nothing.
TEST(TestCasePeerMessages, TheModuleCannotWriteTheTestState) {
    HostApplication application;
    application.AddTestNode();
    application.Start();
    const std::string key = "TestCaseHandler\xA7State";
    for (const std::uint8_t operation : {ModulePeer::Update, ModulePeer::RequestedUpdate}) {
        quor::win::clear_trace();
        application.Peer().Send(operation, key, {45});
        EXPECT_TRUE(
            quor::win::wait_for_trace("State is not shared, aborting deserialize from Database Message task", 5000))
            << int(operation);
        EXPECT_EQ(application.State(), TestStateNotMounted);
    }
}

}  // namespace
