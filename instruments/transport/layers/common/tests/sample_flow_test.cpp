/*
 * Takes both directions of a sample layer through one test cycle, once for each value of the
 * fixture's flag. The constructor builds records and controllers on both sides; the test then
 * couples, joins, mounts and starts them, feeds in a statistics update, changes the framing, stops
 * and leaves. Record states, the trigger list and the logged events are checked along the way. The
 * steps build on each other: the alarm checks need the statistics made valid first, and the last
 * checks need the coupling and the joining undone.
 */
#include <gtest/gtest.h>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "platform/win/tests/temp_root.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"

namespace {

using quor::win::testing::wait_until;
using namespace state_codes;

// A sample layer's two directions, built and joined as the test tree does,
// over the recording platform and over the module link to the peer.
class SampleFlowTest : public ControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    SampleFlowTest() : ControllerTest(GetParam()) {
        // The casts give both elements one type, which the braced list needs because the two
        // classes differ.
        for (ApfTestApplication* application : {static_cast<ApfTestApplication*>(&tx),
                                                static_cast<ApfTestApplication*>(&rx)}) {
            application->SetMainApp(&this->application);
            // Records come before controllers, since each controller is made with references to
            // the records it works on.
            application->CreateDbObjects();
            application->CreateControllers();
            application->GetAppParam()->RegisterOwner(&owner);
            application->GetAppParam()->SetReserved(true);
            application->GetAppParam()->SetDataPath("Line1/");
        }
        tx.GetAppParam()->SetDirection(1);
        // The receiver's statistics are left out here; their content arrives as a message in
        // PeerValidates.
        for (DbObject* object : {static_cast<DbObject*>(&TxConfiguration()), static_cast<DbObject*>(&Injection()),
                                 static_cast<DbObject*>(&RxConfiguration())})
            object->RegisterOwner(&owner);
    }
    ~SampleFlowTest() override {
        // Controllers go before the records they refer to. This body runs while tx, rx and the
        // base fixture's members are still alive.
        for (ApfTestApplication* application : {static_cast<ApfTestApplication*>(&tx),
                                                static_cast<ApfTestApplication*>(&rx)}) {
            application->DestroyControllers();
            application->DestroyDbObjects();
        }
    }
    // The index is the part's row in kTxParts or kRxParts, so 1 means the injection on tx but the
    // statistics on rx. Reordering those rows requires changing these accessors.
    sample::Configuration& TxConfiguration() { return tx.Get<sample::Configuration>(0); }
    sample::Injection& Injection() { return tx.Get<sample::Injection>(1); }
    sample::Configuration& RxConfiguration() { return rx.Get<sample::Configuration>(0); }
    sample::Statistic& Statistic() { return rx.Get<sample::Statistic>(1); }
    std::vector<unsigned int> Triggers() {
        const auto& valid = rx.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // The module's update of the statistics, results valid.
    void PeerValidates() {
        auto* flag = static_cast<DbData<bool>*>(Statistic().FindMember(DbDataIdentifier("ValidityFlag")));
        // The flag is true only while the body is serialized and false again before the message
        // goes out, so a valid record afterwards can only come from the received update.
        flag->Set(true);
        db_testing::Written<DbBinaryStream> body;
        Statistic().Serialize(body.writer);
        flag->Set(false);
        application.platform.Receive("C8 53 6D 70 6C 52 78 A7 53 74 61 74 69 73 74 69 63 00 " +
                                     db_testing::Hex(body.writer));
        // Read under the database lock, as the message task writes: what it
        // applied is then seen whole.
        ASSERT_TRUE(wait_until([&] {
            DbAccessKey key(&application.manager);
            return Statistic().GetState() == RO;
        }));
    }

    sample::SmplTx tx;
    sample::SmplRx rx;
};

// Bool() yields false and true; true selects the module link, as in the teardown test.
INSTANTIATE_TEST_SUITE_P(LocalAndPeer, SampleFlowTest, ::testing::Bool());

TEST_P(SampleFlowTest, JoinMountStartValidateSyncStopLeave) {
    rx.SetCoupledApplication(&tx);
    tx.SetCoupledApplication(&rx);
    tx.JoinTestStructure(&handler);
    rx.JoinTestStructure(&handler);
    EXPECT_EQ(TxConfiguration().GetState(), ED);
    EXPECT_EQ(Injection().GetState(), ED);
    EXPECT_EQ(Injection().AlarmType().GetState(), ED);
    EXPECT_EQ(RxConfiguration().GetState(), ED);
    EXPECT_EQ(Statistic().GetState(), PE);
    EXPECT_EQ(Triggers(), (std::vector<unsigned int>{0xD1000, 0xD1001, 0xD2000}));
    EXPECT_EQ(TxConfiguration().GetObserverCount(2), 2) << "the handler and the twin's sync";

    tx.Mount("Test/Line1/Tx/", 0);
    rx.Mount("Test/Line1/Rx/", 0);
    EXPECT_EQ(rx.GetDescription(), "Test/Line1/Rx/");
    EXPECT_FALSE(Statistic().IsValid());

    TestInjection().Start();
    tx.StartTest();
    rx.StartTest();
    EXPECT_EQ(TxConfiguration().GetState(), RO);
    EXPECT_EQ(RxConfiguration().framing.GetState(), RO);
    // Starting the test does not bring the statistics to RO; that waits for the peer's update
    // below.
    EXPECT_EQ(Statistic().GetState(), PE);

    PeerValidates();
    EXPECT_EQ(Statistic().los.GetState(), RO);
    Statistic().los.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 1);
    rx.UpdateAlarmSummary();
    EXPECT_TRUE(rx.GetAlarmSummary());
    // An ASSERT, because the next line reads events[0], which must not happen on an empty list.
    ASSERT_EQ(handler.events.size(), 1u);
    EXPECT_EQ(handler.events[0], LogEventContainer(0, 0, LogEventContainer::ELogRecordTypeAlarm, "Line1", "AlarmLos",
                                                   true, 0, 0.0, 0));

    // Emptied first, so that the trigger list line awaited below comes from this framing change
    // and not from an earlier list.
    quor::win::clear_trace();
    TxConfiguration().framing.Set(0);
    TxConfiguration().Update();
    EXPECT_EQ(RxConfiguration().framing.GetValue(), 0) << "the coupled twin follows";
    EXPECT_EQ(Statistic().ais.GetState(), NA);
    // Framing 0 makes AlarmAis unapplicable, so 0xD1001 drops out and two of the three triggers
    // remain.
    EXPECT_EQ(Triggers(), (std::vector<unsigned int>{0xD1000, 0xD2000}));
    EXPECT_TRUE(quor::win::wait_for_trace("SDT Trigger List For Layer [13] contains [2] elements", 0));

    TestInjection().Stop();
    tx.StopTest();
    rx.StopTest();
    EXPECT_EQ(TxConfiguration().GetState(), ED);
    EXPECT_EQ(Statistic().los.GetValue().GetCurrentState(), AlarmStatePresent) << "the module's copy is left alone";

    tx.ClearCoupledApplication();
    rx.ClearCoupledApplication();
    tx.LeaveTestStructure();
    rx.LeaveTestStructure();
    EXPECT_EQ(TxConfiguration().GetObserverCount(2), 0);
    // A record still attached would go to RO here, as it did at the first start.
    TestInjection().Start();
    EXPECT_EQ(TxConfiguration().GetState(), ED) << "detached at leave";
    // The value must differ from the 0 the twin already holds, or the check below would pass even
    // while coupled.
    TxConfiguration().framing.Set(2);
    TxConfiguration().Update();
    EXPECT_EQ(RxConfiguration().framing.GetValue(), 0) << "uncoupled";
}

}  // namespace
