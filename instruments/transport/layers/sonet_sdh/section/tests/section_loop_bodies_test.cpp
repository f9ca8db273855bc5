// The looped sections of the module peer read and write the bytes of the
// host's own records: the injections the host sends, the statistics it reads.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/tests/record_body.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "outside/module_peer/section_loop_module.h"

namespace {

// The bytes come by value, so the stream works on a writable buffer of its own that lives until
// Deserialize returns.
void Read(DbObject& record, std::vector<std::uint8_t> bytes) {
    DbBinaryStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    record.Deserialize(stream);
}

// Host to module: each injection record is set through its typed members, serialised, and decoded
// by the module's field list.
TEST(SectionLoopBodies, InjectionsAreReadFromTheHostRecordsBytes) {
    DbRsInjection rs(DbObjectIdentifier("SdhRsTx", "RsInjection"));
    DbMsInjection ms(DbObjectIdentifier("SdhMsTx", "MsInjection"));
    // Both records are held by their common base, so one loop body checks the members they share.
    const std::pair<DbBaseInjection*, std::span<const RecordBody::Field>> records[] = {
        {&rs, SectionLoopModule::RsInjectionFields()}, {&ms, SectionLoopModule::MsInjectionFields()}};
    for (const auto& [record, fields] : records) {
        SCOPED_TRACE(record->GetIdentifier().GetFullName());
        record->AmountOfManualErrors().SetValue(7);
        record->ManualErrorType().SetValue(1);
        record->AlarmType().SetValue(1);
        record->AlarmGenerationStatus().SetValue(true);
        record->AutomatedErrorRate().SetValue(1e-5);
        const std::vector<std::uint8_t> bytes = db_testing::RecordBody(*record);
        RecordBody module(fields);
        ASSERT_TRUE(module.Decode(bytes)) << ModulePeer::ToHex(bytes);
        EXPECT_EQ(module.Number("AmountOfManualErrors"), 7);
        EXPECT_EQ(module.Number("ManualErrorType"), 1);
        EXPECT_EQ(module.Number("AlarmType"), 1);
        EXPECT_EQ(module.Number("AlarmGenerationStatus"), 1);
        // The comparison is exact: 1e-5 has no exact binary form, so a detour through a float on
        // either side would fail here.
        EXPECT_EQ(module.Real("AutomatedErrorRate"), 1e-5);
        // Encoding the decoded fields again must give the same bytes, which also covers the fields
        // not looked up by name above.
        EXPECT_EQ(module.Encode(), bytes);
    }
    // Trace16 exists in the RS list only, hence outside the loop. The test never sets it, so the
    // expected text is what the record holds from its construction.
    RecordBody traced(SectionLoopModule::RsInjectionFields());
    ASSERT_TRUE(traced.Decode(db_testing::RecordBody(rs)));
    EXPECT_EQ(traced.Text("Trace16"), "QUOR SONET/SDH");
}

// The other direction: the module's field list encodes the bytes, the host record reads them, and
// its containers must show the same numbers.
TEST(SectionLoopBodies, StatisticsAreTheHostRecordsBytes) {
    DbRsStatisticRx rs(DbObjectIdentifier("SdhRsRx", "RsStatistic"));
    DbMsStatisticRx ms(DbObjectIdentifier("SdhMsRx", "MsStatistic"));
    // The place of a name in its list is used below as the key into GetAlarms() or GetErrors(), so
    // the names must stand in the order of the host's type numbers.
    const struct {
        DbBaseStatistic* host;
        std::span<const RecordBody::Field> fields;
        std::vector<const char*> alarms, errors;
    } records[] = {
        {&rs, SectionLoopModule::RsStatisticFields(), {"AlarmLof", "AlarmSef", "AlarmTim"}, {"ErrorB1"}},
        {&ms, SectionLoopModule::MsStatisticFields(), {"AlarmAis", "AlarmRdi"}, {"ErrorB2", "ErrorRei"}},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.host->GetIdentifier().GetFullName());
        // Each alarm and error of its own numbers, so that one in another's place shows.
        RecordBody module(record.fields);
        // The count runs on from alarms to errors: for RS, AlarmLof gets 1, AlarmSef 2, AlarmTim 3
        // and ErrorB1 4, so ErrorB1 has 104 seconds and Current 4 % 3 = 1.
        std::int64_t next = 1;
        for (const auto* names : {&record.alarms, &record.errors})
            for (const char* member : *names) {
                module.SetNumber(std::string(member) + ".History", 2);
                module.SetNumber(std::string(member) + ".Current", next % 3);
                module.SetNumber(std::string(member) + ".Seconds", 100 + next);
                // Above 4294967295, so a count cut to 32 bits anywhere on the way would show.
                module.SetNumber(std::string(member) + ".Count", 5000000000 + next);
                ++next;
            }
        module.SetNumber("ValidityFlag", 1);
        module.SetText("Trace", "QUOR J0");
        const std::vector<std::uint8_t> bytes = module.Encode();
        Read(*record.host, bytes);
        // Serialising the record again covers what no getter below looks at, such as History.
        EXPECT_EQ(db_testing::RecordBody(*record.host), bytes);
        EXPECT_TRUE(record.host->IsValid());
        // Starts again at 1 and must pass the members in the order they were filled, alarms first;
        // for MS, ErrorB2 is then expected at 5000000003.
        next = 1;
        for (std::uint32_t type = 0; type < record.alarms.size(); ++type, ++next) {
            const AlarmContainer& alarm = record.host->GetAlarms().at(type)->GetValue();
            EXPECT_EQ(alarm.GetCurrentState(), next % 3) << record.alarms[type];
            EXPECT_EQ(alarm.GetAlarmedSeconds(), 100 + next) << record.alarms[type];
        }
        for (std::uint32_t type = 0; type < record.errors.size(); ++type, ++next) {
            const ErrorContainer& error = record.host->GetErrors().at(type)->GetValue();
            EXPECT_EQ(error.GetCount(), 5000000000u + next) << record.errors[type];
            EXPECT_EQ(error.GetErroredSeconds(), 100 + next) << record.errors[type];
        }
    }
    // The record still holds what the loop's first pass read into it. The cast is unchecked and
    // relies on Trace being a string member.
    EXPECT_EQ(static_cast<DbData<StringContainer>&>(*rs.FindMember(DbDataIdentifier("Trace"))).GetValue().GetText(),
              "QUOR J0");
}

}  // namespace
