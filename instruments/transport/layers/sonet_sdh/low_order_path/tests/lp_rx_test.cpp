/*
 * Drives the low-order path receiver as a client would, through the COM objects it enters under
 * their keys, and checks the records and member states behind them. Most tests join and mount the
 * host first, since the objects can be found only while it is mounted. Monitoring switches on the
 * expectation side decide what the statistic shows, so several tests set a switch on one object
 * and look at the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"

namespace {

using namespace path_testing;
using namespace state_codes;

class LpRxTest : public PathTest<TestAppLpRxHost> {
protected:
    // Each call looks the object up again by its key, so a test that remounts gets the present
    // one.
    CComPtr<ILopInjectionRx> Expected() { return Find<ILopInjectionRx>("Injection"); }
    CComPtr<ILopStatisticRx> Statistic() { return Find<ILopStatisticRx>("Statistic"); }
    LONG Label() { return LabelOf<EVtSignalLabelSdh>(Expected()); }
    // Copied into a plain vector so that a test can compare the whole list at once, order
    // included.
    std::vector<unsigned> Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
};

TEST(LpStatisticRecordTest, TheFormatIsZeroWhenMadeAndTheDefaultsGiveSixtyFourBytes) {
    DbLpStatisticRx statistic(DbObjectIdentifier("SdhLpRx", "Statistic"));
    auto& format = statistic.Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kLpStatisticRxMembers, "TraceFormat"));
    // A new record is not yet at its defaults: the format becomes 1 only through SetDefaults.
    EXPECT_EQ(format.GetValue(), 0);
    statistic.SetDefaults();
    EXPECT_EQ(format.GetValue(), 1);
    EXPECT_EQ(statistic.GetAlarms().size(), 10u);
    // Ten entries with 9 as the highest key match the ten values of ELopAlarmType, from AIS at 0
    // to UNEQ at 9.
    EXPECT_EQ(statistic.GetAlarms().rbegin()->first, 9u);
}

TEST_F(LpRxTest, AMountResetsWhatItExpects) {
    JoinAndMount(18, 3);
    // TIM monitoring has to come first, because SetExpectedTrace is refused as read-only while it
    // is off.
    ASSERT_EQ(Expected()->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Expected()->SetExpectedTrace(TraceFormat16Byte, Wide("abc")), S_OK);
    ASSERT_EQ(Expected()->put_PathSignalLabel(VtSignalLabelSdh_4), S_OK);
    host.Unmount();
    host.Mount(kPath, 0);
    // Unmounting removed the key, so the object is looked up again instead of reusing an earlier
    // pointer.
    CComPtr<ILopInjectionRx> expected = Expected();
    // Starts at the value not expected, so a getter that wrote nothing would fail the check.
    ETraceFormat format = TraceFormat64Byte;
    expected->get_ExpectedTraceFormat(&format);
    EXPECT_EQ(format, TraceFormat16Byte);
    EXPECT_EQ(Label(), 1);
    VARIANT_BOOL on = VARIANT_TRUE;
    expected->get_TimMonitoringStatus(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    expected->get_PlmMonitoringStatus(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    BSTR trace = nullptr;
    ASSERT_EQ(expected->GetExpectedTrace(TraceFormat16Byte, &trace), S_OK);
    EXPECT_EQ(Text(trace), "");
}

TEST_F(LpRxTest, ItExpectsTheLabelsOneToSixAndThePayloadBelowSetsAnyLabel) {
    JoinAndMount(18, 3);
    CComPtr<ILopInjectionRx> expected = Expected();
    IPathSignalLabelList* labels = nullptr;
    ASSERT_EQ(expected->GetAvailablePathSignalLabels(&labels), S_OK);
    EXPECT_EQ(Values(labels), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
    // These are the enumeration's two values just outside the client's set.
    for (EVtSignalLabelSdh refused : {VtSignalLabelSdh_0, VtSignalLabelSdh_7})
        EXPECT_EQ(Answered(expected->put_PathSignalLabel(refused)).description, "Invalid value");
    // The payload rows give 2 for 39 to 44 and 6 for 48, otherwise 0. The cases 38 and 45 sit
    // right beside the first range. That 0 arrives at all shows that this path skips the set which
    // refused it to the client above.
    const std::pair<std::uint8_t, LONG> cases[] = {{41, 2}, {38, 0}, {39, 2}, {44, 2}, {45, 0}, {48, 6}};
    for (const auto& [mapping, label] : cases) {
        host.AddChildApplication(&Child(mapping));
        EXPECT_EQ(Label(), label) << int(mapping);
    }
    host.RemoveChildApplication(&Child(48));
    EXPECT_EQ(Label(), 0);
}

TEST_F(LpRxTest, TheExpectedTracesAreTheClientsWhileTimIsMonitored) {
    JoinAndMount(18, 3);
    CComPtr<ILopInjectionRx> expected = Expected();
    EXPECT_EQ(State(host.GetInjection(), "ExpectedTrace64"), NA);
    EXPECT_EQ(Answered(expected->SetExpectedTrace(TraceFormat64Byte, Wide("x"))).result, kReadOnly);
    ASSERT_EQ(expected->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    // The current format is still the 16-byte one, yet the text lands in the 64-byte trace: the
    // receiver goes by the format argument, where the transmitter's SetTrace goes by the present
    // format.
    const std::string text(63, 'j');
    ASSERT_EQ(expected->SetExpectedTrace(TraceFormat64Byte, Wide(text)), S_OK);
    BSTR trace = nullptr;
    ASSERT_EQ(expected->GetExpectedTrace(TraceFormat64Byte, &trace), S_OK);
    EXPECT_EQ(Text(trace), text);
    EXPECT_EQ(Bound(expected, "ExpectedTrace16", true), 15);
    ASSERT_EQ(expected->put_ExpectedTraceFormat(TraceFormat64Byte), S_OK);
    EXPECT_EQ(Bound(expected, "ExpectedTrace64", true), 62);
    EXPECT_EQ(Answered(expected->SetExpectedTrace(static_cast<ETraceFormat>(2), Wide("x"))).description,
              "Invalid value");
}

TEST_F(LpRxTest, TheAlarmsFollowTheMonitoringAndTimNeverTriggers) {
    JoinAndMount(18, 3);
    DbLpStatisticRx& statistic = host.GetStatistic();
    EXPECT_EQ(State(statistic, "AlarmPlm"), NA);
    EXPECT_EQ(State(statistic, "AlarmUneq"), NA);
    // AIS depends on neither monitoring switch, so it shows from the start.
    EXPECT_NE(State(statistic, "AlarmAis"), NA);
    EXPECT_EQ(State(statistic, "Trace"), NA);  // no valid trace yet
    ASSERT_EQ(Expected()->put_PlmMonitoringStatus(VARIANT_TRUE), S_OK);
    // TIM is monitored too, so its absence from the triggers below cannot come from the switch
    // being off.
    ASSERT_EQ(Expected()->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    EXPECT_NE(State(statistic, "AlarmUneq"), NA);
    std::vector<unsigned> expected;
    // The last digit is the alarm type, so 0x61007 is TIM, the one left out. The two entries added
    // after the loop stand for the error types BIP and REI.
    for (unsigned trigger = 0x61000; trigger <= 0x61009; ++trigger)
        if (trigger != 0x61007) expected.push_back(trigger);
    expected.insert(expected.end(), {0x62000, 0x62001});
    EXPECT_EQ(Triggers(), expected);
}

TEST_F(LpRxTest, AnAlarmTypeOfNoMemberMakesNoItem) {
    JoinAndMount(18, 3);
    // A value that is not null makes it visible that the refused call clears the pointer; it must
    // not be used as an object.
    IAlarm* alarm = reinterpret_cast<IAlarm*>(1);
    // One past UNEQ, which is 9.
    EXPECT_EQ(Answered(Statistic()->GetAlarm(static_cast<ELopAlarmType>(10), &alarm)).description, "Invalid value");
    EXPECT_EQ(alarm, nullptr);
    ASSERT_EQ(Statistic()->GetAlarm(LopAlarmTypeUneq, &alarm), S_OK);
    // A successful GetAlarm hands the caller a reference, which is given back here.
    alarm->Release();
    IError* error = nullptr;
    EXPECT_EQ(Statistic()->GetError(static_cast<ELopErrorType>(2), &error), kInvalidArgument);
    LONG byte = 0;
    EXPECT_EQ(Find<ILowOrderOhStatisticRx>("OhStatistic")->GetOhByte(static_cast<ELowOrderOhByte>(4), &byte),
              kInvalidArgument);
}

TEST_F(LpRxTest, MountEntersItsSevenKeysAndUnmountRemovesThem) {
    JoinAndMount(18, 3);
    // Three parts have one key each, and the performance part has four, one for each pairing of
    // two standards and two ends.
    const char* keys[] = {"Injection",
                          "Statistic",
                          "OhStatistic",
                          "EpmsStatistic[@std='G828Ism'][@end='near']",
                          "EpmsStatistic[@std='G828Ism'][@end='far']",
                          "EpmsStatistic[@std='M2101Ism'][@end='near']",
                          "EpmsStatistic[@std='M2101Ism'][@end='far']"};
    for (const char* key : keys) EXPECT_TRUE(Find<IDispatch>(key)) << key;
    host.Unmount();
    for (const char* key : keys) EXPECT_FALSE(Find<IDispatch>(key)) << key;
}

TEST_F(LpRxTest, WithPlmOffItsAlarmsNeitherShowNorTriggerAndALabelIsPassedOn) {
    JoinAndMount(18, 3);
    // The trigger list is taken before the shared check starts, so it shows the state right after
    // mounting. The temporary smart pointer lives until the call returns, which keeps its raw
    // pointer valid throughout.
    ExpectPlmOffAndALabelPassedOn<EVtSignalLabelSdh>(host.GetStatistic(), Triggers(), 0x61000, 9, Statistic().p);
}

}  // namespace
