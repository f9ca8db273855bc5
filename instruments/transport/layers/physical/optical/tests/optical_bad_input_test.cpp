/*
 * Sends the module's receive and transmit results through the fixture's peer, first damaged and
 * then intact. Body() serializes a record to obtain a valid message body, and the damaged ones are
 * derived from it or made up. Each table entry pairs a key and a good body with a predicate that
 * reads the live member in the host, so one loop can check both records.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/layers/physical/optical/tests/optical_fixture.h"

namespace {

class OpticalBadInputTest : public optical_testing::OpticalTest {
protected:
    // True builds the application over a peer; the fixture then leaves the manager's answer wait
    // as it is instead of setting it to 0.
    OpticalBadInputTest() : OpticalTest(true) {}
    static std::vector<std::uint8_t> Body(DbObject& record) {
        std::vector<char> buffer(4096);
        DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        record.Serialize(body);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
        return {bytes, bytes + body.GetSize()};
    }
    template <class T>
    static DbData<T>& Member(DbObject& record, const char* name) {
        // The cast is unchecked: T must be the member's stored type, and the name must exist
        // because the result is dereferenced.
        return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
    }
};

// Short, long and garbled bodies of the module's results are refused with
// a trace and change nothing; a whole one is applied.
TEST_F(OpticalBadInputTest, ShortLongOrGarbledResultsAreRefusedWholeAndAGoodOneApplies) {
    JoinAndMount();
    DbOpConnStatisticRx reported(DbObjectIdentifier("OptConRx", "Statistic"));
    Member<std::uint64_t>(reported, "Frequency").Set(2488320000);
    DbOpConnStatisticTx sent(DbObjectIdentifier("OptConTx", "Statistic"));
    Member<bool>(sent, "OutputStatus").Set(true);
    const struct {
        std::string key;
        std::vector<std::uint8_t> good;
        std::function<bool()> applied;
    } records[] = {
        {"OptConRx\xA7Statistic", Body(reported),
         [&] { return Member<std::uint64_t>(rx.GetStatistic(), "Frequency").GetValue() == 2488320000; }},
        {"OptConTx\xA7Statistic", Body(sent), [&] { return Member<bool>(tx.GetStatistic(), "OutputStatus").GetValue(); }},
    };
    ModulePeer& peer = application.link.Peer();
    const auto applied = [&](const auto& record) {
        DbAccessKey key(&application.manager);
        return record.applied();
    };
    for (const auto& record : records) {
        // The short body loses its last three bytes, so reading runs out; the long one reads
        // completely but leaves 0x5A over.
        std::vector<std::uint8_t> shorter(record.good.begin(), record.good.end() - 3);
        std::vector<std::uint8_t> longer = record.good;
        longer.push_back(0x5A);
        const std::vector<std::uint8_t> garbled(5, 0xFF);
        const struct {
            const std::vector<std::uint8_t>* body;
            const char* trace;
        } refused[] = {{&shorter, "Read past the end of the data"},
                       {&longer, "Data beyond the end of the object"},
                       {&garbled, "Read past the end of the data"}};
        for (const auto& bad : refused) {
            // The short and the garbled body expect the same text, so a trace left from an earlier
            // round would satisfy the wait.
            quor::win::clear_trace();
            peer.Send(ModulePeer::Update, record.key, *bad.body);
            EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << record.key << ": " << bad.trace;
            EXPECT_FALSE(applied(record)) << record.key << ": " << bad.trace;
        }
        peer.Send(ModulePeer::Update, record.key, record.good);
        // Success is polled for: 500 tries of 10 ms give about 5 seconds, the same limit as the
        // wait for a trace.
        for (int tries = 0; tries < 500 && !applied(record); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(applied(record)) << record.key;
    }
}

}  // namespace
