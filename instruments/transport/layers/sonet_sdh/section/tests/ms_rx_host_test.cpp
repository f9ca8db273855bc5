#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/database/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_host_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"

namespace {

class MsRxHostTest : public SectionHostTest<TestAppMsRxHost> {
protected:
    static std::string Refused(const std::function<void()>& call) { return std::get<1>(db_testing::Refusal(call)); }
    void SetByte(DbMsOhStatisticRx& record, const char* name, std::uint8_t value) {
        static_cast<DbData<std::uint8_t>*>(record.FindMember(DbDataIdentifier(name)))->Set(value);
    }
    TestAppMsRxHost& ms = host;
};

TEST_F(MsRxHostTest, ItsRecordsJoinTheListsInTheirOrderWithTheErrorPerformanceLast) {
    const auto& statistics = ms.GetStatisticObjects();
    ASSERT_EQ(statistics.size(), 48u + 1 + 4);
    EXPECT_EQ(statistics[0], &ms.GetOhStatistic(0));
    EXPECT_EQ(statistics[48], &ms.GetStatistic());
    EXPECT_EQ(statistics[49], FindEpmsRecord(ms.Records(), 5, 0));
    EXPECT_EQ(statistics[52], FindEpmsRecord(ms.Records(), 9, 1));
    EXPECT_EQ(ms.GetInjectionObjects(), (std::vector<DbObject*>{&ms.GetApsMode()}));
    DbEpmsStatisticRx* near = FindEpmsRecord(ms.Records(), 5, 0);
    ASSERT_TRUE(near);
    EXPECT_EQ(application.manager.Find(near->GetIdentifier()), near);
}

TEST_F(MsRxHostTest, TheSectionsAlarmsAndErrorsAreItsTriggers) {
    JoinAndMount(5, 3);
    const auto& valid = ms.GetSdtTriggers()->TriggerList().GetValidValues();
    EXPECT_EQ((std::vector<unsigned>(valid.begin(), valid.end())),
              (std::vector<unsigned>{0x41000, 0x41001, 0x42000, 0x42001}));
    EXPECT_EQ(ms.GetOhStatistic(0).GetState(), state_codes::PE);
    EXPECT_NE(ms.GetOhStatistic(1).GetState(), state_codes::PE) << "one timeslot on this line";
    EXPECT_EQ(Refused([&] { ms.GetStatistic().GetAlarm(2); }), "Invalid value");
    EXPECT_EQ(ms.GetStatistic().GetAlarms().size(), 2u) << "no entry added";
}

TEST_F(MsRxHostTest, TheApsSwitchingModeTakesLinearAndRingOnly) {
    JoinAndMount(2, 3);
    application.platform.Take();
    ms.GetApsMode().SetApsSwitchingMode(1);
    EXPECT_EQ(application.platform.Take().size(), 1u);
    EXPECT_EQ(Refused([&] { ms.GetApsMode().SetApsSwitchingMode(2); }), "Invalid value");
    EXPECT_EQ(ms.GetApsMode().GetApsSwitchingMode(), 1);
}

TEST_F(MsRxHostTest, TheFieldsAreDecodedFromTheReceivedBytes) {
    DbMsOhStatisticRx& record = ms.GetOhStatistic(0);
    SetByte(record, "OhByteK1", 0xB5);
    SetByte(record, "OhByteK2", 0x6D);
    SetByte(record, "OhByteZ1S1", 0xF4);
    SetByte(record, "OhByteH1", 0x68);
    const std::pair<const char*, int> fields[] = {
        {"ApsRequest", 11},         {"ApsChannel", 5},      {"ApsDestinationNodeId", 5}, {"ApsProtectedChannel", 6},
        {"ApsSourceNodeId", 6},     {"ApsArchitecture", 1}, {"ApsBridgeRequest", 1},     {"ApsOperationMode", 5},
        {"SynchStatusMessage", 4},  {"SsBits", 2},
    };
    for (const auto& [field, value] : fields) EXPECT_EQ(record.GetField(field), value) << field;
    db_testing::Written<DbBinaryStream> body;
    auto* decoded = static_cast<DbData<std::uint8_t>*>(record.FindMember(DbDataIdentifier("ApsRequest")));
    record.Serialize(body.writer);
    EXPECT_EQ(decoded->GetValue(), 0) << "a plain write decodes nothing";
    record.RefreshAndSerialize(body.writer);
    EXPECT_EQ(decoded->GetValue(), 11) << "decoded for the report";
    EXPECT_EQ(record.GetOhByte(0x104), 0xB5) << "the low byte keys";
    EXPECT_EQ(Refused([&] { record.GetOhByte(18); }), "Invalid value");
}

}  // namespace
