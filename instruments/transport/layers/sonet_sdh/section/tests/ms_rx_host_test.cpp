/*
 * Checks the multiplex section receiver directly on its database records, without going through
 * COM calls. The tests cover which records join the host's lists, how values are validated and
 * decoded, and in which order the records are reset, entered and removed. Refusals are compared by
 * their message text, and traffic to the module is read from the recording platform. The last test
 * builds a second host and follows it from join to destruction with two watchers, one on the
 * records and one on the interface manager.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/object_model/tests/watched_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_host_fixture.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

class MsRxHostTest : public SectionHostTest<TestAppMsRxHost> {
protected:
    // Runs the call and returns the second element of what Refusal reports, the message text, so a
    // test can compare it in one line.
    static std::string Refused(const std::function<void()>& call) { return std::get<1>(db_testing::Refusal(call)); }
    // Writes a received byte into the record as if the module had sent it. The name must be that
    // of an 8-bit member, because the cast does not check the type.
    void SetByte(DbMsOhStatisticRx& record, const char* name, std::uint8_t value) {
        static_cast<DbData<std::uint8_t>*>(record.FindMember(DbDataIdentifier(name)))->Set(value);
    }
    TestAppMsRxHost& ms = host;
};

TEST_F(MsRxHostTest, ItsRecordsJoinTheListsInTheirOrderWithTheErrorPerformanceLast) {
    const auto& statistics = ms.GetStatisticObjects();
    // The 48 timeslot records are there whatever the line, since nothing has been joined or
    // mounted yet. They fill indexes 0 to 47, the section's statistic is at 48 and the four error
    // performance records are at 49 to 52.
    ASSERT_EQ(statistics.size(), 48u + 1 + 4);
    EXPECT_EQ(statistics[0], &ms.GetOhStatistic(0));
    EXPECT_EQ(statistics[48], &ms.GetStatistic());
    EXPECT_EQ(statistics[49], FindEpmsRecord(ms.Records(), 5, 0));
    EXPECT_EQ(statistics[52], FindEpmsRecord(ms.Records(), 9, 1));
    EXPECT_EQ(ms.GetInjectionObjects(), (std::vector<DbObject*>{&ms.GetApsMode()}));
    DbEpmsStatisticRx* near = FindEpmsRecord(ms.Records(), 5, 0);
    ASSERT_TRUE(near);
    // The manager must find the same object under its identifier, not merely an equal one.
    EXPECT_EQ(application.manager.Find(near->GetIdentifier()), near);
}

TEST_F(MsRxHostTest, TheSectionsAlarmsAndErrorsAreItsTriggers) {
    JoinAndMount(5, 3);
    const auto& valid = ms.GetSdtTriggers()->TriggerList().GetValidValues();
    // The whole list is compared, so a missing trigger and an extra one both fail.
    EXPECT_EQ((std::vector<unsigned>(valid.begin(), valid.end())),
              (std::vector<unsigned>{0x41000, 0x41001, 0x42000, 0x42001}));
    // Record 0 is timeslot 1, the only one that mapping 5 uses. The records beyond the line exist
    // but must not take the same state.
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
    // The refused 2 must leave the 1 stored before it in place.
    EXPECT_EQ(Refused([&] { ms.GetApsMode().SetApsSwitchingMode(2); }), "Invalid value");
    EXPECT_EQ(ms.GetApsMode().GetApsSwitchingMode(), 1);
}

TEST_F(MsRxHostTest, TheFieldsAreDecodedFromTheReceivedBytes) {
    DbMsOhStatisticRx& record = ms.GetOhStatistic(0);
    SetByte(record, "OhByteK1", 0xB5);
    SetByte(record, "OhByteK2", 0x6D);
    SetByte(record, "OhByteZ1S1", 0xF4);
    SetByte(record, "OhByteH1", 0x68);
    // K1 0xB5 splits into 11 and 5, and the 5 serves as both channel and destination node. K2 0x6D
    // gives 6 for the protected channel and the source node, then 1 for the architecture and the
    // bridge request, then 5 in its low three bits. H1 0x68 is 0110 1000, whose bits 3 and 2 are
    // binary 10, so SsBits is 2.
    const std::pair<const char*, int> fields[] = {
        {"ApsRequest", 11},         {"ApsChannel", 5},      {"ApsDestinationNodeId", 5}, {"ApsProtectedChannel", 6},
        {"ApsSourceNodeId", 6},     {"ApsArchitecture", 1}, {"ApsBridgeRequest", 1},     {"ApsOperationMode", 5},
        {"SynchStatusMessage", 4},  {"SsBits", 2},
    };
    for (const auto& [field, value] : fields) EXPECT_EQ(record.GetField(field), value) << field;
    db_testing::Written<DbBinaryStream> body;
    auto* decoded = static_cast<DbData<std::uint8_t>*>(record.FindMember(DbDataIdentifier("ApsRequest")));
    record.Serialize(body.writer);
    // GetField has already returned 11 for this field in the loop above, so the 0 also shows that
    // GetField works out its answer without storing it in the member.
    EXPECT_EQ(decoded->GetValue(), 0) << "a plain write decodes nothing";
    // This call decodes the bytes into the members before writing them, which is why the member
    // now holds 11.
    record.RefreshAndSerialize(body.writer);
    EXPECT_EQ(decoded->GetValue(), 11) << "decoded for the report";
    EXPECT_EQ(record.GetOhByte(0x104), 0xB5) << "the low byte keys";
    EXPECT_EQ(Refused([&] { record.GetOhByte(18); }), "Invalid value");
}

// Each record's name (its key after the owner, "#" before each attribute
// value) as it tells its watchers of a change, once for a run of tellings:
// only the tellings made on the changing thread, so that the names come in
// the order of the steps and no later telling races the test.
class Told : public Observer {
public:
    // The records must outlive this object, because the destructor unregisters from each of them.
    explicit Told(const std::vector<DbObject*>& records) : records_(records) {
        for (DbObject* record : records_) record->Register(this, 0x07);
    }
    ~Told() override {
        for (DbObject* record : records_) record->Unregister(this);
    }
    // Cuts the owner off the full name and makes the separators printable, so timeslot 1 is told
    // as MsOhStatistic#1. A name without an owner separator stays whole, as npos plus one wraps to
    // 0. Only neighbouring repeats are dropped: a record that tells again after another one is
    // listed twice, so a broken order still shows.
    void Update(Subject* subject, Argument*) override {
        std::string name = static_cast<DbObject*>(subject)->GetIdentifier().GetFullName();
        name = name.substr(name.find(kOwnerSeparator) + 1);
        for (char& c : name)
            if (c == kAttributeSeparator) c = '#';
        if (names_.empty() || names_.back() != name) names_.push_back(name);
    }
    // Returns the names so far and leaves the list empty for the next step.
    std::vector<std::string> Take() { return std::exchange(names_, {}); }

private:
    std::vector<DbObject*> records_;
    std::vector<std::string> names_;
};

// A second receiver, with its COM objects, joined, mounted, unmounted and
// taken out of the test on a line of three timeslots. The module hears the
// statistics controller's triggers at the join and the APS mode's reset at
// the mount; the mount resets, and the mount and unmount enter and remove,
// the statistics, the APS mode, the timeslots and the error performance in
// that order.
TEST_F(MsRxHostTest, JoinMountAndLeaveFollowTheirOrders) {
    com_testing::WatchedInterfaces watched("/Test/");
    application.SetInterfaceManager(&watched);
    TestAppMsRxHost other(ApfIdentifier("SdhMsRx_1", 27));
    layer_testing::MakeLayer(other, application, owner);
    // Mapping 4 is the line of three timeslots, which is why the loop below watches records 0 to 2
    // only.
    other.GetAppParam()->SetMapping(4);
    std::vector<DbObject*> records{&other.GetStatistic(), &other.GetApsMode()};
    for (std::size_t timeslot = 0; timeslot < 3; ++timeslot) records.push_back(&other.GetOhStatistic(timeslot));
    for (DbObject* epms : EpmsRecordsOf(other.Records())) records.push_back(epms);
    {
        // Kept in an inner block so that it unregisters before the records are destroyed further
        // down.
        Told told(records);
        application.platform.Take();
        other.JoinTestStructure(&handler);
        EXPECT_EQ(ModuleKeys(application.platform.Take()), (std::vector<std::string>{"C8 SdhMsRx_1/SdtTriggers"}));
        // Drops what was told during the join, so that the next list holds the mount's tellings
        // alone.
        told.Take();
        // A count from the module in each error performance copy: a copy
        // already at its defaults is not reset, so tells nobody.
        for (DbEpmsStatisticRx* epms : EpmsRecordsOf(other.Records()))
            static_cast<DbData<std::uint64_t>&>(epms->Members().At(0)).Set(1);
        // Setting the counts above tells no watcher, otherwise the error performance names would
        // head the list below.
        other.Mount("/Test/", 0);
        EXPECT_EQ(ModuleKeys(application.platform.Take()), (std::vector<std::string>{"C8 SdhMsRx_1/MsOhInjection"}));
        EXPECT_EQ(told.Take(),
                  (std::vector<std::string>{"MsStatistic", "MsOhInjection", "MsOhStatistic#1", "MsOhStatistic#2",
                                            "MsOhStatistic#3", "MsEpmsStatistic#G829Ism#near",
                                            "MsEpmsStatistic#G829Ism#far", "MsEpmsStatistic#M2101Ism#near",
                                            "MsEpmsStatistic#M2101Ism#far"}));
        other.Unmount();
        other.LeaveTestStructure();
        // Neither the unmount nor the leave may send anything to the module.
        EXPECT_TRUE(application.platform.Take().empty());
    }
    other.DestroyControllers();
    other.DestroyComObjects();
    other.DestroyDbObjects();
    const std::string keys[] = {"MsStatistic",
                                "MsOhInjection",
                                "MsOhStatistic[@timeslot='1']",
                                "MsOhStatistic[@timeslot='2']",
                                "MsOhStatistic[@timeslot='3']",
                                "MsEpmsStatistic[@std='G829Ism'][@end='near']",
                                "MsEpmsStatistic[@std='G829Ism'][@end='far']",
                                "MsEpmsStatistic[@std='M2101Ism'][@end='near']",
                                "MsEpmsStatistic[@std='M2101Ism'][@end='far']"};
    // Nine additions are followed by nine removals, 18 calls in all. The removals run in the same
    // order as the additions, not in reverse.
    std::vector<std::string> expected;
    for (const char* step : {"+", "-"})
        for (const std::string& key : keys) expected.push_back(step + key);
    EXPECT_EQ(watched.calls, expected);
}

}  // namespace
