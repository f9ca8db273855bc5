/*
 * Sends result bodies from the module peer to a running receiver and looks at what reaches its
 * statistics record. Damaged bodies come first and must leave the zeros in place, so the good body
 * at the end proves that the same key and record do accept data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/tests/bad_bodies.h"
#include "instruments/transport/database/tests/record_body.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_fixture.h"
#include "outside/module_peer/module_peer.h"

namespace {

class SdtBadInputTest : public sdt_testing::SdtTest {
protected:
    SdtBadInputTest() : SdtTest(true) {}
    static std::vector<std::uint8_t> Body(DbObject& record) { return db_testing::RecordBody(record); }
    ModulePeer& Peer() { return application.platform.Peer(); }
    std::uint32_t Applied(DbObject& record) { return db_testing::ReceivedCount(application.manager, record); }
};

// Short, long and garbled bodies of the module's results are refused with
// a trace and change nothing; a whole one is applied.
TEST_F(SdtBadInputTest, ShortLongOrGarbledResultsAreRefusedWholeAndAGoodOneApplies) {
    // The hex escape ends at the S, which is no hex digit, so a single byte parts the two names.
    const std::string key = "SdtRx_1\xA7SdtStatistic";
    DbSdtStatisticRx reported(DbObjectIdentifier("SdtRx_1", "SdtStatistic"));
    reported.TotalCount().Set(7);
    reported.LastTime().Set(4200);
    const std::vector<std::uint8_t> good = db_testing::RecordBody(reported);
    for (const db_testing::BadBody& bad : db_testing::BadBodiesOf(good)) {
        // Clearing first means that the wait can match only a trace left after this point, not one
        // from the previous body.
        quor::win::clear_trace();
        Peer().Send(ModulePeer::Update, key, bad.body);
        EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << bad.trace;
        DbAccessKey hold(&application.manager);
        EXPECT_EQ(sdt1->GetStatistic().TotalCount().GetValue(), 0u) << bad.trace;
        EXPECT_EQ(sdt1->GetStatistic().LastTime().GetValue(), 0u) << bad.trace;
    }
    // The count is read before sending, so that a change marks the arrival. The poll gives up
    // after 500 waits of 10 ms, about 5 seconds, and the checks below then fail instead of
    // hanging.
    const std::uint32_t before = Applied(sdt1->GetStatistic());
    Peer().Send(ModulePeer::Update, key, good);
    for (int tries = 0; tries < 500 && Applied(sdt1->GetStatistic()) == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DbAccessKey hold(&application.manager);
    EXPECT_EQ(sdt1->GetStatistic().TotalCount().GetValue(), 7u);
    EXPECT_EQ(sdt1->GetStatistic().LastTime().GetValue(), 4200u);
}

}  // namespace
