/*
 * Runs the host's fault monitoring against a simulated module peer and reads the alarm as a COM
 * client would. The peer holds a serialized record body under the record's key; a read of type 0
 * requests it, and the new value comes back in a fresh alarm object. The fixture looks the object
 * up by its registered path, so registration is exercised by each test.
 */
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_host.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/test_case/fault_monitoring/db_fault_monitoring_statistic.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "outside/module_peer/test_case_module.h"
#include "platform/win/tests/temp_root.h"

namespace {

using host_testing::HostApplication;

const std::string kKey = "FaultMonitoring\xA7Statistic";

std::vector<std::uint8_t> AlarmBody(std::uint32_t state, std::uint32_t seconds) {
    // A scratch record produces the bytes, so the body has the layout that the real record reads.
    DbFaultMonitoringStatistic scratch(DbObjectIdentifier("FaultMonitoring", "Statistic"));
    // Type 1 reaches the alarm without a request to an owner, which this unregistered record does
    // not need.
    scratch.GetAlarm(1).GetModifiableValue().Set(state, state, seconds);
    std::vector<char> buffer(256, 0);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    scratch.Serialize(stream);
    // Only the bytes written are returned, not the whole 256-byte buffer.
    return {buffer.begin(), buffer.begin() + stream.GetSize()};
}

class FaultMonitoring : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        application = std::make_unique<HostApplication>();
        // The body is in place before the start, so that a first request finds an absent alarm
        // with 0 seconds.
        application->Peer().SetBody(kKey, AlarmBody(AlarmStateAbsent, 0));
        fault = new SubAppFaultMonitoringHost(ApfIdentifier("FaultMonitoring", 163), "/Pirrow/FaultMonitoring/");
        application->factory.Add(fault);
        application->Start();
        // The record comes first because both the COM object and the controller are given it.
        fault->CreateDbObjects();
        fault->CreateComObjects();
        fault->CreateControllers();
        application->interfaces.GetInterface("/Pirrow/FaultMonitoring/Statistic", &found.p);
        if (found) found->QueryInterface(IFaultMonitoringStatistic::iid, reinterpret_cast<void**>(&client.p));
    }
    void TearDown() override {
        // Client references go first, then controller, COM tie and record; the application goes
        // last because the calls on the sub-application still need it.
        client.Release();
        found.Release();
        fault->DestroyControllers();
        fault->DestroyComObjects();
        fault->DestroyDbObjects();
        application.reset();
        TempRootTest::TearDown();
    }
    struct Read {
        EAlarmState current{}, history{};
        // Starts at -1 so that a getter that writes nothing is not mistaken for a count of 0.
        LONG seconds = -1;
    };
    Read Alarm(LONG type) {
        Read read;
        CComPtr<IAlarm> alarm;
        EXPECT_EQ(client->GetAlarm(static_cast<EFaultMonitoringAlarmType>(type), &alarm.p), S_OK);
        alarm->get_CurrentState(&read.current);
        alarm->get_HistoryState(&read.history);
        alarm->get_AlarmedSeconds(&read.seconds);
        return read;
    }

    std::unique_ptr<HostApplication> application;
    SubAppFaultMonitoringHost* fault = nullptr;
    CComPtr<IDispatch> found;
    CComPtr<IFaultMonitoringStatistic> client;
};

TEST_F(FaultMonitoring, TheHighTemperatureAlarmIsPendingAndShowsWhatTheModuleSends) {
    ASSERT_NE(client, nullptr);
    EObjectState state{};
    client->GetObjectState(&state);
    // The controller has set the object's state to 4, while the member below still reads 0 because
    // the controller changes the object's code only.
    EXPECT_EQ(state, 4);
    CComBSTR member(u"High Temperature Alarm");
    client->GetMemberState(member, &state);
    EXPECT_EQ(state, 0);
    Read read = Alarm(0);
    EXPECT_EQ(read.current, EAlarmState::AlarmStateAbsent);
    EXPECT_EQ(read.seconds, 0);

    // Nothing is pushed here: the new body reaches the record through the request that the next
    // read of type 0 makes.
    application->Peer().SetBody(kKey, AlarmBody(AlarmStatePresent, 12));
    read = Alarm(0);
    EXPECT_EQ(read.current, EAlarmState::AlarmStatePresent);
    EXPECT_EQ(read.history, EAlarmState::AlarmStatePresent);
    EXPECT_EQ(read.seconds, 12);

    // Another type reads the alarm as last received, asking nobody.
    const std::uint32_t asked = application->PeerReceived(ModulePeer::Request, kKey);
    // The peer now offers 13 seconds, but type 1 sends no request, so 12 is still read and the
    // request count stays as it was.
    application->Peer().SetBody(kKey, AlarmBody(AlarmStateAbsent, 13));
    read = Alarm(1);
    EXPECT_EQ(read.seconds, 12);
    EXPECT_EQ(application->PeerReceived(ModulePeer::Request, kKey), asked);
    EXPECT_EQ(client->GetAlarm(static_cast<EFaultMonitoringAlarmType>(0), nullptr), E_POINTER);
}

TEST_F(FaultMonitoring, OnlyTheDescriptionAndStatisticNameTheObject) {
    EXPECT_NE(found, nullptr);
    // One key lacks the final name, one lacks the path and one has an extra slash; none of them
    // may match, so the lookup takes the whole key.
    for (const char* key : {"/Pirrow/FaultMonitoring/", "FaultMonitoringStatistic", "/Pirrow/FaultMonitoring/Statistic/"}) {
        CComPtr<IDispatch> other;
        application->interfaces.GetInterface(key, &other.p);
        EXPECT_EQ(other, nullptr) << key;
    }
}

}  // namespace

namespace {

// The module peer's alarm is the record's bytes, and a client reads it.
TEST_F(FaultMonitoring, TheModulePeersHighTemperatureAlarmReachesTheClient) {
    RecordBody body(TestCaseModule::FaultMonitoringFields());
    body.SetNumber("High Temperature Alarm.History", AlarmStatePresent);
    body.SetNumber("High Temperature Alarm.Current", AlarmStatePresent);
    body.SetNumber("High Temperature Alarm.Seconds", 12);
    // The body built field by field must equal the record's own serialization, which ties the
    // peer's field layout to the record's.
    EXPECT_EQ(body.Encode(), AlarmBody(AlarmStatePresent, 12));
    TestCaseModule module(application->Peer());
    // Sets the alarm through the module peer this time, so that the client's read covers the path
    // from there to the COM object.
    module.SetHighTemperature(AlarmStatePresent, AlarmStatePresent, 12);
    const Read read = Alarm(0);
    EXPECT_EQ(read.current, EAlarmState::AlarmStatePresent);
    EXPECT_EQ(read.seconds, 12);
}

}  // namespace
