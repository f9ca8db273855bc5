/*
 * Drives the host's alarm summary from the module's side and checks it from two others, the
 * database object and the COM client. A body is serialised from a scratch statistic, sent through
 * the module peer and applied by the host, and the tests then read layers and alarms. A test that
 * wants the module's own states has to call ResetStatistics first, since until a reset is seen the
 * used layers read Inactive. Direct reads and writes of the database objects are made while
 * holding a DbAccessKey of the host's manager.
 */
#include "instruments/transport/server/test_case_host/sctrl_alarm_summary.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/com_alarm_summary.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"

namespace {

using host_testing::HostApplication;

// The literal is split because A is a hex digit: written in one piece, the escape would run on
// into the first letter of AlarmSummary.
const std::string kSummaryKey = "TestCaseHandler\xA7" "AlarmSummary";

// One state serves for both the current and the history value of a layer.
struct Sent {
    std::int32_t layer;
    std::uint32_t state;
};

// What the module sends: the layers used and in the given state, the
// log-full alarm Absent so that the server merges its own, valid or not.
std::vector<std::uint8_t> SummaryBody(std::initializer_list<Sent> layers, bool valid = true,
                                      bool log_full_shown = true) {
    // Writing the body with the statistic's own class keeps it in the layout that the host reads
    // back.
    DbAlarmSummaryStatistic scratch(DbObjectIdentifier("TestCaseHandler", "AlarmSummary"));
    DbOwner owner;
    scratch.RegisterOwner(&owner);
    scratch.SetAutoUpdate(false);
    for (const Sent& sent : layers) {
        AlarmSummaryLayer& record = scratch.GetLayer(sent.layer)->GetModifiableValue();
        record.SetUsed(true);
        record.SetCurrent(sent.state);
        record.SetHistory(sent.state);
    }
    // When this is skipped the alarm keeps its initial state, which the host shows as Inactive and
    // does not merge with the logger's.
    if (log_full_shown) scratch.GetLogFullAlarm().GetModifiableValue().ResetToAbsent();
    // The 3 is the number of alarmed seconds that a client later reads from the global alarm.
    scratch.GetGlobalAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 3);
    if (valid) scratch.Validate(false);
    // A body has to fit into these 1024 bytes. Only the GetSize() bytes written are returned, so
    // the zero padding is not sent.
    std::vector<char> buffer(1024, 0);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    scratch.Serialize(stream);
    return {buffer.begin(), buffer.begin() + stream.GetSize()};
}

class AlarmSummaryTest : public log_testing::LogRootTest {
protected:
    void SetUp() override {
        LogRootTest::SetUp();
        application = std::make_unique<HostApplication>();
        application->AddTestNode();
        // The peer needs a body for the key before Start, as the host may ask for it while coming
        // up. It is an invalid one, so no test begins with a valid summary.
        application->Peer().SetBody(kSummaryKey, SummaryBody({}, false));
        application->Start();
        summary = application->handler->GetAlarmSummary();
        {
            // As the test tree does when the test takes the module.
            DbAccessKey key(&application->manager);
            application->handler->GetTchAppParam()->SetReserved(true);
        }
        application->handler->GetComAlarmSummary()->QueryInterface(&client.p);
    }
    // Undoes SetUp in reverse: the client's reference goes while the host still exists, and the
    // log root goes after the host that was started on it.
    void TearDown() override {
        client.Release();
        application.reset();
        LogRootTest::TearDown();
    }
    // The module's update, once applied.
    void Send(const std::vector<std::uint8_t>& body) {
        application->Peer().SetBody(kSummaryKey, body);
        // Read before the update is sent. Read afterwards, it could already include a quickly
        // applied update, and the wait would then run out.
        const std::uint32_t applied = summary->GetStats().Get(DbObjectStats::DeserializeAndRefresh);
        application->Peer().Send(ModulePeer::Update, kSummaryKey, body);
        // ASSERT_TRUE leaves only this helper; the calling test records the failure and runs on.
        ASSERT_TRUE(quor::win::testing::wait_until(
            [&] { return summary->GetStats().Get(DbObjectStats::DeserializeAndRefresh) > applied; }));
        // The count may rise while the applying thread still holds its key, so taking the key once
        // more waits until that thread is done.
        DbAccessKey applied_key(&application->manager);
    }
    std::uint32_t MemberState(const char* name) {
        DbAccessKey key(&application->manager);
        return summary->FindMember(DbDataIdentifier(name))->GetState();
    }
    // Returns a copy, which the caller can read after the key has been given up.
    AlarmSummaryLayer Layer(std::int32_t id) {
        DbAccessKey key(&application->manager);
        return summary->GetLayer(id)->GetValue();
    }
    // The module's answer to the event comes later: the summary is still
    // pending when the event is seen.
    // The logger starts Absent, as the test's tree clears it.
    void ResetStatistics() {
        Send(SummaryBody({}, false));
        DbAccessKey key(&application->manager);
        application->handler->GetLogger()->Clear();
        DbArgument reset(100 + DbTestInject::kResetStatsEvent);
        application->handler->GetInjection()->Notify(&reset, 0x02);
    }

    std::unique_ptr<HostApplication> application;
    // Not owned: it belongs to the host and dangles once application is reset.
    DbAlarmSummaryStatistic* summary = nullptr;
    CComPtr<IAlarmSummary> client;
};

// No reset has been seen, so layer 1 reads Inactive although the module sent Present. Frequency
// was not in the body and is therefore unapplicable, which differs from pending.
TEST_F(AlarmSummaryTest, BeforeAResetUsedLayersReadInactiveAndTheAlarmsPending) {
    Send(SummaryBody({{1, AlarmStatePresent}}));
    EXPECT_EQ(summary->GetState(), ObjectStateReadOnly);
    EXPECT_EQ(MemberState("PhysicalLos"), ObjectStateReadOnly);
    EXPECT_EQ(Layer(1).GetCurrent(), AlarmStateInactive);
    EXPECT_EQ(Layer(1).GetHistory(), AlarmStateInactive);
    EXPECT_EQ(MemberState("Frequency"), ObjectStateUnapplicable);
    for (const char* alarm : {"GlobalAlarm", "SdtAlarm", "LogFullAlarm", "AlarmLoc"})
        EXPECT_EQ(MemberState(alarm), ObjectStatePending) << alarm;
}

TEST_F(AlarmSummaryTest, AfterAResetTheModulesStatesShowAndTheLogFullAlarmIsMerged) {
    ResetStatistics();
    EXPECT_TRUE(application->handler->GetAlarmSummaryController()->IsResetSeen());
    Send(SummaryBody({{1, AlarmStatePresent}, {11, AlarmStateAbsent}}));
    EXPECT_EQ(Layer(1).GetCurrent(), AlarmStatePresent);
    EXPECT_EQ(MemberState("SdtAlarm"), ObjectStateUnapplicable);
    {
        DbAccessKey key(&application->manager);
        DbTestLogger& logger = *application->handler->GetLogger();
        // Starts at 0 seconds, and each notification with 4 merges the alarm and adds one second.
        // The first check only asks for at least 1, while the second, made under the same key,
        // asks for exactly one more. merged is a reference, so it shows the second merge without
        // being fetched again.
        logger.LogFullAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
        logger.Notify(nullptr, 4);
        const AlarmContainer& merged = summary->LogFullAlarm().GetValue();
        EXPECT_EQ(merged.GetCurrentState(), AlarmStatePresent);
        EXPECT_EQ(merged.GetHistoryState(), AlarmStatePresent);
        const std::uint32_t seconds = merged.GetAlarmedSeconds();
        EXPECT_GE(seconds, 1u);
        logger.Notify(nullptr, 4);
        EXPECT_EQ(merged.GetAlarmedSeconds(), seconds + 1);
    }
    CComPtr<IAlarmSummaryLayerList> used;
    ASSERT_EQ(client->GetAlarmSummaryLayerList(&used.p), S_OK);
    LONG count = 0;
    used->get_Count(&count);
    // Layers 1 and 11 were sent. The Absent one counts too, because the list goes by use and not
    // by alarm.
    EXPECT_EQ(count, 2);
}

// The body leaves the log-full alarm as it was built instead of Absent. The logger's Present then
// must not show, and no seconds may add up.
TEST_F(AlarmSummaryTest, AnInactiveLogFullAlarmNeverTakesTheLoggers) {
    ResetStatistics();
    Send(SummaryBody({{3, AlarmStateAbsent}}, true, false));
    DbAccessKey key(&application->manager);
    DbTestLogger& logger = *application->handler->GetLogger();
    logger.LogFullAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
    logger.Notify(nullptr, 4);
    EXPECT_EQ(summary->LogFullAlarm().GetValue().GetCurrentState(), AlarmStateInactive);
    EXPECT_EQ(summary->LogFullAlarm().GetValue().GetAlarmedSeconds(), 0u);
}

TEST_F(AlarmSummaryTest, ClientsReadSnapshotsOfSupportedLayersOnly) {
    CComPtr<IAlarmSummaryLayerIdList> ids;
    ASSERT_EQ(client->GetAvailableAlarmSummaryLayers(&ids.p), S_OK);
    LONG count = 0, last = 0;
    ids->get_Count(&count);
    // Lists are 1-based, so the count is also the index of the last item. The ids have gaps: 18
    // layers reach up to id 23, and 9 is one of those left out.
    ids->get_Item(count, &last);
    EXPECT_EQ(count, 18);
    EXPECT_EQ(last, 23);

    CComPtr<IAlarmSummaryLayer> tcm;
    EXPECT_EQ(client->GetAlarmSummaryLayer(static_cast<EAlarmSummaryLayer>(9), &tcm.p), HRESULT(0xC0040405));
    EXPECT_EQ(tcm, nullptr);
    EXPECT_EQ(quor::transport::com_testing::thread_error().description, u"Layer not supported");

    // Without used layers the call still succeeds and gives an empty list, not an error or a null
    // pointer.
    CComPtr<IAlarmSummaryLayerList> none;
    ASSERT_EQ(client->GetAlarmSummaryLayerList(&none.p), S_OK);
    none->get_Count(&count);
    EXPECT_EQ(count, 0);

    ResetStatistics();
    Send(SummaryBody({{15, AlarmStatePresent}, {23, AlarmStateAbsent}, {3, AlarmStateAbsent}}));
    CComPtr<IAlarmSummaryLayer> e1;
    ASSERT_EQ(client->GetAlarmSummaryLayer(static_cast<EAlarmSummaryLayer>(15), &e1.p), S_OK);
    // e1 was fetched while layer 15 was Present. This update makes the layer Absent, yet e1 must
    // go on reading Present because it is a snapshot.
    Send(SummaryBody({{15, AlarmStateAbsent}}));
    EAlarmState current{};
    e1->get_Current(&current);
    EXPECT_EQ(current, EAlarmState::AlarmStatePresent);

    EXPECT_EQ(client->GetGlobalAlarm(nullptr), E_POINTER);
    CComPtr<IAlarm> global;
    ASSERT_EQ(client->GetGlobalAlarm(&global.p), S_OK);
    LONG seconds = 0;
    global->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 3);
}

// The list has an order of its own, neither that of sending nor that of the ids: 3 and 23 are
// sent, and 23 comes first.
TEST_F(AlarmSummaryTest, TheListPutsPhysicalErrorsBeforeThePattern) {
    ResetStatistics();
    Send(SummaryBody({{3, AlarmStateAbsent}, {23, AlarmStateAbsent}}));
    CComPtr<IAlarmSummaryLayerList> used;
    ASSERT_EQ(client->GetAlarmSummaryLayerList(&used.p), S_OK);
    std::vector<LONG> ids;
    for (LONG index = 1; index <= 2; ++index) {
        CComPtr<IDispatch> item;
        // Items come out as IDispatch, so the layer interface has to be queried for.
        used->get_Item(index, &item.p);
        CComPtr<IAlarmSummaryLayer> layer;
        item->QueryInterface(IAlarmSummaryLayer::iid, reinterpret_cast<void**>(&layer.p));
        EAlarmSummaryLayer id{};
        layer->get_LayerId(&id);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<LONG>{23, 3}));
}

}  // namespace
