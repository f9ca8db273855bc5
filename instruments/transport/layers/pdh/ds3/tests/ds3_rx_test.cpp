/*
 * Tests the DS3 receiver through its COM interfaces and its records on a mounted host. A framing
 * put on the configuration decides which alarms and errors of the statistics apply, and these in
 * turn decide the list of service-disruption triggers, so the tests change the framing or the test
 * mode and read the states and triggers that follow. Each test starts with JoinAndMount, since the
 * lookups by key need a mounted host. One fixture template serves the first and the second
 * receiver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using U32 = std::vector<std::uint32_t>;
using V = std::vector<LONG>;

// In the order of the record's table, not of the type values: AlarmOof has key 2 and AlarmAis key
// 0.
const char* const kAlarms[] = {"AlarmOof", "AlarmAis", "AlarmRdi", "AlarmIdle"};
const char* const kErrors[] = {"ErrorCBit", "ErrorFBit", "ErrorPBit", "ErrorFebe"};

// A template on the host, so that the second receiver runs with the same helpers. The base depends
// on Host, which is why its members are reached through using, this-> or a qualified name.
template <class Host>
class Ds3RxFixture : public PdhComTest<Host> {
protected:
    using PdhComTest<Host>::host;
    // Hides the base's version of the same name, so the call must be qualified. The numbers are
    // the placement the transmitter's fixture uses too.
    void JoinAndMount() { SectionComTest<Host>::JoinAndMount(40, 5); }
    CComPtr<IDs3ConfigurationRx> Configuration() { return this->template Lookup<IDs3ConfigurationRx>("Configuration"); }
    CComPtr<IDs3StatisticRx> Statistic() { return this->template Lookup<IDs3StatisticRx>("Statistic"); }
    // Copies the valid values into a vector, so a test compares both the content and the order of
    // the list.
    U32 Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
};

using Ds3RxTest = Ds3RxFixture<TestAppDs3RxHost>;

// The default framing is 2, C-bit parity, and the mount offers 0, 1 and 2; 3 is the first value
// past the enumeration and is refused.
TEST_F(Ds3RxTest, AFreshMountExpectsCBitParityOfThreeAndEntersSixKeys) {
    JoinAndMount();
    EXPECT_EQ(FramingsOf(Configuration().p), (V{0, 1, 2}));
    EDs3Framing framing{};
    ASSERT_EQ(Configuration()->get_Framing(&framing), S_OK);
    EXPECT_EQ(framing, Ds3FramingCBitParity);
    for (const char* key : {"Statistic", "EpmsStatistic[@std='G826Ism'][@end='near']",
                            "EpmsStatistic[@std='M2100Ism'][@end='far']"})
        EXPECT_TRUE(Lookup<IDispatch>(key)) << key;
    // Injection is a part of the transmitter; the receiver's part table has none, so the lookup
    // finds nothing.
    EXPECT_FALSE(Lookup<IDispatch>("Injection"));
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EDs3Framing>(3)), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
}

TEST_F(Ds3RxTest, TheFramingDecidesWhichAlarmsAndErrorsApplyAndTheirTriggers) {
    JoinAndMount();
    DbDs3StatisticRx& statistic = host.GetStatistic();
    // A code is 0xB1000 plus the alarm type or 0xB2000 plus the error type, 0xB being layer 11.
    // F-bit errors, type 1, give 0xB2001.
    const U32 all{0xB1000, 0xB1001, 0xB1002, 0xB1003, 0xB2000, 0xB2001, 0xB2002, 0xB2003};
    struct Row {
        EDs3Framing framing;
        std::uint32_t alarms, f_and_p, c_and_febe;
        U32 triggers;
    };
    // C-bit parity stands first and last, so the last row shows that the states and triggers come
    // back after unframed has removed them. M13 lacks 0xB2000 and 0xB2003, the C-bit and FEBE
    // errors.
    const Row rows[] = {{Ds3FramingCBitParity, PE, PE, PE, all},
                        {Ds3FramingM13, PE, PE, NA, {0xB1000, 0xB1001, 0xB1002, 0xB1003, 0xB2001, 0xB2002}},
                        {Ds3FramingUnframed, NA, NA, NA, {}},
                        {Ds3FramingCBitParity, PE, PE, PE, all}};
    for (const Row& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        for (const char* alarm : kAlarms) EXPECT_EQ(State(statistic, alarm), row.alarms) << row.framing << alarm;
        for (const char* error : {"ErrorFBit", "ErrorPBit"}) EXPECT_EQ(State(statistic, error), row.f_and_p) << row.framing;
        for (const char* error : {"ErrorCBit", "ErrorFebe"})
            EXPECT_EQ(State(statistic, error), row.c_and_febe) << row.framing;
        EXPECT_EQ(Triggers(), row.triggers) << row.framing;
    }
}

TEST_F(Ds3RxTest, WhileTheTestRunsTheResultsAreReadOnlyAndStillTriggers) {
    JoinAndMount();
    // Running, with results the module has marked valid.
    SetRunning(true);
    // The flag is written straight to the record, so Notify follows to tell the observers before
    // the states are read.
    Member<bool>(host.GetStatistic(), "ValidityFlag").Set(true);
    host.GetStatistic().Notify(nullptr, 0x01);
    DbDs3StatisticRx& statistic = host.GetStatistic();
    ASSERT_EQ(statistic.GetState(), RO);
    for (const char* error : kErrors) EXPECT_EQ(State(statistic, error), RO) << error;
    // Four alarms and four errors, as the framing is still the default C-bit parity: read-only
    // results keep their triggers.
    EXPECT_EQ(Triggers().size(), 8u);
}

TEST_F(Ds3RxTest, AlarmsAndErrorsAreSnapshotsByTypeAndAnUnknownTypeIsRefused) {
    JoinAndMount();
    DbDs3StatisticRx& statistic = host.GetStatistic();
    AlarmContainer rdi;
    // The third argument is what get_AlarmedSeconds returns below; it differs from the other two
    // so that a mix-up would show.
    rdi.Set(2, 2, 4);
    Member<AlarmContainer>(statistic, "AlarmRdi").SetValue(rdi);
    CComPtr<IAlarm> alarm;
    ASSERT_EQ(Statistic()->GetAlarm(Ds3AlarmTypeRai, &alarm.p), S_OK);
    LONG seconds = 0;
    alarm->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 4) << "RAI reads the member AlarmRdi";

    // The pointer starts non-null, so finding it null afterwards proves that the refused call
    // cleared its output. Type 4 is the first past Idle, 3.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EDs3AlarmType>(4), &none), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(none, nullptr);
    IError* error = reinterpret_cast<IError*>(1);
    EXPECT_EQ(Statistic()->GetError(static_cast<EDs3ErrorType>(4), &error), kInvalidArgument);
    EXPECT_EQ(error, nullptr);
    for (EDs3ErrorType type : {Ds3ErrorTypeCBit, Ds3ErrorTypeFBit, Ds3ErrorTypePBit, Ds3ErrorTypeFebe}) {
        CComPtr<IError> item;
        EXPECT_EQ(Statistic()->GetError(type, &item.p), S_OK) << type;
    }
}

// Builds a record outside any host, so the key maps are checked as the member table alone makes
// them.
TEST_F(Ds3RxTest, ItsRecordHoldsFourAlarmsAndFourErrorsAtTheBaseDefaults) {
    DbDs3StatisticRx fresh(DbObjectIdentifier("Ds3OhRx", "Statistic"));
    U32 alarms, errors;
    // The walk runs by type: the table lists AlarmOof, key 2, first, yet the keys come out as 0,
    // 1, 2, 3.
    for (const auto& [type, member] : fresh.GetAlarms()) alarms.push_back(type);
    for (const auto& [type, member] : fresh.GetErrors()) errors.push_back(type);
    EXPECT_EQ(alarms, (U32{0, 1, 2, 3}));
    EXPECT_EQ(errors, (U32{0, 1, 2, 3}));
    EXPECT_EQ(fresh.GetAlarms().at(1), &Member<AlarmContainer>(fresh, "AlarmRdi"));
    EXPECT_EQ(fresh.GetAlarms().at(2), &Member<AlarmContainer>(fresh, "AlarmOof"));
    EXPECT_EQ(fresh.GetErrors().at(3), &Member<ErrorContainer>(fresh, "ErrorFebe"));
    JoinAndMount();
    // Eight names come from the DS3 table; the summary alarm, its history and the validity flag
    // come from the base.
    EXPECT_EQ(MemberNames(Statistic()),
              (std::vector<std::string>{"AlarmAis", "AlarmIdle", "AlarmOof", "AlarmRdi", "ErrorCBit", "ErrorFBit",
                                        "ErrorFebe", "ErrorPBit", "SummaryAlarm", "SummaryAlarmHistory",
                                        "ValidityFlag"}));
}

// The receiver takes the transmitter's child rule: its host hands the
// child's placement to its configuration controller too.
TEST_F(Ds3RxTest, ADs1ChildAllowsOnlyTheFramedFramingsOnReceiveToo) {
    JoinAndMount();
    // Unframed is the one framing the child forbids, so it has to be set first for the move to
    // show.
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingUnframed), S_OK);
    PdhChild ds1(application, owner, 39);
    host.AddChildApplication(&ds1);
    EXPECT_EQ(FramingsOf(Configuration().p), (V{1, 2}));
    // The old value 0 is not in {1, 2}, so the framing moves to 1, M13.
    EXPECT_EQ(Member<std::uint8_t>(host.GetConfiguration(), "Framing").GetValue(), Ds3FramingM13);
    host.RemoveChildApplication(&ds1);
    EXPECT_EQ(FramingsOf(Configuration().p), (V{0, 1, 2}));
}

// The second receiver, served only in dual-receive mode.
class Ds3SecondRx : public TestAppDs3RxHost {
public:
    // Both receivers share the same rows, marked second_receiver; the identifier alone makes this
    // host the second one.
    Ds3SecondRx() : TestAppDs3RxHost(ApfIdentifier("Ds3OhRx2", 13, 1)) {}
};
using Ds3SecondRxTest = Ds3RxFixture<Ds3SecondRx>;

TEST_F(Ds3SecondRxTest, TheSecondReceiverIsSupportedOnlyInDualReceiveMode) {
    JoinAndMount();
    EXPECT_EQ(host.GetConfiguration().GetState(), U);
    EXPECT_EQ(host.GetStatistic().GetState(), U);
    // M13 is a valid framing, so the refusal comes from the unsupported record and not from the
    // value.
    EXPECT_EQ(Configuration()->put_Framing(Ds3FramingM13), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    EXPECT_TRUE(Triggers().empty());
    // Setting the mode changes the parameter record; the receiver's states are read after Notify
    // has announced it.
    TestParameters().SetTestMode(TestModeDualRx);
    TestParameters().Notify(nullptr, 0x02);
    EXPECT_EQ(host.GetConfiguration().GetState(), ED);
    EXPECT_EQ(host.GetStatistic().GetState(), PE);
    EXPECT_EQ(Configuration()->put_Framing(Ds3FramingM13), S_OK);
    // M13 was put just before: four alarms plus the F-bit and P-bit errors.
    EXPECT_EQ(Triggers().size(), 6u);
}

// The counterpart of the test above: the same rows and mode changes leave the receiver with
// identifier 12 editable and its results applicable.
TEST_F(Ds3RxTest, TheFirstReceiverDoesNotDependOnTheTestMode) {
    JoinAndMount();
    for (auto mode : {TestModeDualRx, TestModeCoupled}) {
        TestParameters().SetTestMode(mode);
        TestParameters().Notify(nullptr, 0x02);
        EXPECT_EQ(host.GetConfiguration().GetState(), ED) << mode;
        EXPECT_EQ(host.GetStatistic().GetState(), PE) << mode;
    }
}

}  // namespace
