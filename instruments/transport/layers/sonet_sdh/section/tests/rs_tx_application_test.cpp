/*
 * Checks the mapping-to-timeslot table, then the transmitter host's records on their own, without
 * controllers or COM objects. The fixture gives the host its application and creates the records,
 * which the tests look up in the application's manager by identifier and compare with what the
 * host's getters return. The report test sets record states by hand and reads the generated text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace {

TEST(SectionTimeslotsTest, TheMappingGivesTheLineTimeslots) {
    // 0 and 99 land on the same 48 as mapping 2, so an unlisted mapping yields a usable count
    // instead of zero.
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {2, 48}, {21, 48}, {3, 12}, {22, 12}, {4, 3},    {23, 3},   {49, 3}, {52, 3},
        {5, 1},  {27, 1},  {50, 1}, {51, 1},  {0, 48},   {1, 192},  {20, 192}, {99, 48},
    };
    for (const auto& [mapping, count] : cases) EXPECT_EQ(TimeslotCountOfMapping(mapping), count) << int(mapping);
    // A line may count more timeslots than there are overhead records: 192 is cut to 48, which
    // keeps record indexes within 0 to 47.
    EXPECT_EQ(ActiveTimeslots(192), 48u);
}

class RsTxApplicationTest : public ::testing::Test {
protected:
    RsTxApplicationTest() {
        rs.SetMainApp(&application);
        rs.CreateDbObjects();
    }
    ~RsTxApplicationTest() override { rs.DestroyDbObjects(); }
    app_testing::DatabaseApplication application;
    TestAppRsTxHost rs;
    DbOwner owner;
};

TEST_F(RsTxApplicationTest, CreatesItsRecordsAndListsThemInTheirOrder) {
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SdhRsTx", "RsInjection")), &rs.GetInjection());
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SdhRsTx", "RsInjectionFeedback")), &rs.GetFeedback());
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SdhRsTx", "AppParam")), rs.GetAppParam());
    // The identifier counts from 1 and the getter from 0, so index 47 must be found as timeslot
    // 48.
    for (std::size_t index : {0u, 47u}) {
        DbObjectIdentifier identifier("SdhRsTx", "RsOhInjection");
        identifier.AddAttribute("timeslot", std::to_string(index + 1));
        EXPECT_EQ(application.manager.Find(identifier), &rs.GetOhInjection(index));
    }
    const auto& injections = rs.GetInjectionObjects();
    // 48 overhead records come first and the injection record last, which makes 49.
    ASSERT_EQ(injections.size(), 49u);
    EXPECT_EQ(injections[0], &rs.GetOhInjection(0));
    EXPECT_EQ(injections[47], &rs.GetOhInjection(47));
    EXPECT_EQ(injections[48], &rs.GetInjection());
    EXPECT_EQ(rs.GetStatisticObjects(), (std::vector<DbBaseStatistic*>{&rs.GetFeedback()}));
}

TEST_F(RsTxApplicationTest, TheReportLeavesOutUnsupportedRecords) {
    application.manager.SetAnswerWait(0);  // the report asks for updates, and nothing answers the recording platform
    rs.GetAppParam()->RegisterOwner(&owner);
    rs.GetAppParam()->SetMapping(4);
    ASSERT_EQ(rs.GetTimeslotCount(), 3u);
    // Every report record starts out editable, so the unsupported state set next is what tells the
    // records apart.
    for (DbObject* record : rs.GetReportObjects()) record->SetState(ObjectStateEditable);
    // Mapping 4 gives 3 timeslots, so index 3, which is timeslot 4, is the first record to be left
    // out.
    for (std::size_t index = rs.GetTimeslotCount(); index < 48; ++index)
        rs.GetOhInjection(index).SetState(ObjectStateUnsupported);
    db_testing::Written<DbTextStream> text(1 << 20);
    rs.GenerateReport(text.writer);
    const std::string report = db_testing::Text(text.writer);
    EXPECT_NE(report.find("RsOhInjection timeslot=\"3\""), std::string::npos) << report.substr(0, 300);
    EXPECT_EQ(report.find("RsOhInjection timeslot=\"4\""), std::string::npos);
    EXPECT_NE(report.find("<RsInjection"), std::string::npos);
    rs.GetAppParam()->UnregisterOwner(&owner);
}

}  // namespace
