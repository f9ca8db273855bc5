/*
 * Sends statistics bodies through the module peer and checks that malformed ones leave the record
 * alone while a whole one is applied. RefuseThenApply does this for a group record and then for a
 * member record: Body makes the bytes to send, and Applied reads the counter that shows the update
 * has arrived. The values are compared under a DbAccessKey, which is not held while sending or
 * waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/layers/gfp_vcat/vcg/tests/vcg_fixture.h"
#include "outside/module_peer/module_peer.h"

namespace {

using namespace vcg_testing;

class VcgBadInputTest : public VcgTest<RxSide> {
protected:
    // True makes the fixture run over the peer, which the sends below need.
    VcgBadInputTest() : VcgTest(true) {}
    // The bytes are copied out before the local buffer goes; the record must fit in its 4096
    // bytes.
    static std::vector<std::uint8_t> Body(DbObject& record) {
        std::vector<char> buffer(4096);
        DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        record.Serialize(body);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
        return {bytes, bytes + body.GetSize()};
    }
    // The key lasts for one read, so the polling loop sleeps without it.
    std::uint32_t Applied(DbObject& record) {
        DbAccessKey key(&application.manager);
        return record.GetStats().Get(DbObjectStats::DeserializeAndRefresh);
    }
    // Short, long and garbled bodies refused with a trace, the record's
    // value untouched; then a whole one applied.
    template <class Record>
    void RefuseThenApply(Record& local, const char* member, std::uint32_t untouched) {
        const std::string key = local.GetIdentifier().GetFullName();
        // A second record with the same identifier supplies the body, so the layout matches and
        // the local record is not touched by preparing it.
        Record reported(DbObjectIdentifier(local.GetIdentifier().GetOwnerName(), local.GetIdentifier().GetName()));
        Set(reported, member, std::uint32_t{42});
        const std::vector<std::uint8_t> good = Body(reported);
        const std::vector<std::uint8_t> shorter(good.begin(), good.end() - 3);
        std::vector<std::uint8_t> longer = good;
        longer.push_back(0x5A);
        const std::vector<std::uint8_t> garbled(5, 0xFF);
        const struct {
            const std::vector<std::uint8_t>* body;
            const char* trace;
        } refused[] = {{&shorter, "Read past the end of the data"},
                       {&longer, "Data beyond the end of the object"},
                       {&garbled, "Read past the end of the data"}};
        auto& value = static_cast<DbData<std::uint32_t>&>(*local.FindMember(DbDataIdentifier(member)));
        for (const auto& bad : refused) {
            // Two of the bodies expect the same text, so a trace left from the first would satisfy
            // the wait for the third.
            quor::win::clear_trace();
            application.platform.Peer().Send(ModulePeer::Update, key, *bad.body);
            EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << key << " " << bad.trace;
            DbAccessKey hold(&application.manager);
            EXPECT_EQ(value.GetValue(), untouched) << key << " " << bad.trace;
        }
        // Counted before the send, so the loop ends on this update; it waits at most 500 times 10
        // ms, about 5 seconds.
        const std::uint32_t before = Applied(local);
        application.platform.Peer().Send(ModulePeer::Update, key, good);
        for (int tries = 0; tries < 500 && Applied(local) == before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DbAccessKey hold(&application.manager);
        EXPECT_EQ(value.GetValue(), 42u) << key;
    }
};

TEST_F(VcgBadInputTest, ShortLongOrGarbledStatisticsAreRefusedWholeAndAGoodOneApplies) {
    Placed& a = Place("a");
    // The last argument is the value the record holds before any good body: 0 for the maximum
    // delay, 1 for the accepted indicator.
    RefuseThenApply(group.GetStatistic(), "MaximumDifferentialDelay", 0);
    RefuseThenApply(a.member->GetStatistic(), "AcceptedSequenceIndicator", 1);
}

}  // namespace
