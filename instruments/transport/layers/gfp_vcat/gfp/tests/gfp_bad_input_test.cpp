/*
 * Sends damaged and whole record bodies from the module peer and checks what reaches the database.
 * The first test tries bad bodies on five records of the stack; the second sends a cut body and
 * then a complete one to show that a refusal does not block later updates. Updates arrive while
 * the test runs, so it waits for a trace or a changed receive count before it judges.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/tests/record_body.h"
#include "instruments/transport/layers/common/tests/refused_bodies.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_stack.h"
#include "outside/module_peer/module_peer.h"

namespace {

// One GFP channel's six layers over the module link to the module peer.
class GfpBadInputTest : public ControllerTest {
protected:
    GfpBadInputTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        stack.emplace(application, owner, handler);
    }
    static std::vector<std::uint8_t> Body(DbObject& record) { return db_testing::RecordBody(record); }
    std::uint32_t Applied(DbObject& record) { return db_testing::ReceivedCount(application.manager, record); }

    quor::transport::ComInterfaceManager interfaces;
    // Optional, so that the stack is built in the constructor's body, after the interface manager
    // is set. Being declared after the manager, it is also destroyed before it.
    std::optional<gfp_testing::GfpStack> stack;
};

// Short, long and garbled bodies of the module's records are refused with
// a trace and change nothing.
TEST_F(GfpBadInputTest, ShortLongOrGarbledBodiesAreRefusedWhole) {
    DbObject* const records[] = {&stack->global_rx.GetStatistic(), &stack->global_rx.GetOhStatistic(0),
                                 &stack->channel_rx.GetStatistic(), &stack->channel_tx.GetFeedback(),
                                 &stack->adapter_tx.GetStatistic()};
    for (DbObject* record : records)
        layer_testing::ExpectBadBodiesRefused(application.platform.Peer(), application.manager, *record);
}

// A whole body after refused ones is applied: the peer's 7 frames read 7.
TEST_F(GfpBadInputTest, AWholeBodyAfterRefusedOnesIsApplied) {
    DbGfpGlobalStatisticRx& live = stack->global_rx.GetStatistic();
    // A separate record with the live one's identifier supplies the body, so the live counter can
    // reach 7 only through the link.
    DbGfpGlobalStatisticRx reported(live.GetIdentifier());
    reported.FindCounter(GfpCounterTypeRxTotalFrame)->SetValue(CounterContainer(7));
    const std::vector<std::uint8_t> good = Body(reported);
    ModulePeer& peer = application.platform.Peer();
    quor::win::clear_trace();
    // Leaving off the last byte makes the reader run past the end. Waiting for its trace ensures
    // the refusal has happened before the receive count is noted.
    peer.Send(ModulePeer::Update, live.GetIdentifier().GetFullName(), std::vector<std::uint8_t>(good.begin(), good.end() - 1));
    ASSERT_TRUE(quor::win::wait_for_trace("Read past the end of the data", 5000));
    const std::uint32_t before = Applied(live);
    peer.Send(ModulePeer::Update, live.GetIdentifier().GetFullName(), good);
    // Waits at most 500 times 10 ms, about five seconds. A timeout only ends the loop; the counter
    // check below then reports the failure.
    for (int tries = 0; tries < 500 && Applied(live) == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DbAccessKey hold(&application.manager);
    EXPECT_EQ(live.FindCounter(GfpCounterTypeRxTotalFrame)->GetValue().GetTotalCount(), 7u);
}

}  // namespace
