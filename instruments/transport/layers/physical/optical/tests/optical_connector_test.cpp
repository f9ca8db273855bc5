/*
 * Checks the optical connector's records first on their own and then inside the two hosts. The
 * record tests build objects directly and look at members, defaults and ranges. The fixture tests
 * join and mount the hosts, fetch COM interfaces by path, and compare what these return with the
 * members' values and states and with the messages the link recorded. Starting the handler's
 * injection puts the hosts into a running test, where states change and writes are refused.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/optical/tests/optical_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/errorinfo.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using optical_testing::OpticalTest;

// The caller must name the member's real type, as the cast checks nothing, and a member that
// exists.
template <class T>
DbData<T>& Member(DbObject& record, const char* name) {
    return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
}
std::uint32_t State(DbObject& record, const char* name) { return record.FindMember(DbDataIdentifier(name))->GetState(); }
// Keeps the order of GetMembers(), so comparing with a list checks the order as well as the names.
std::vector<std::string> Names(const DbObject& record) {
    std::vector<std::string> names;
    for (const DbDataBase* member : record.GetMembers()) names.push_back(member->GetIdentifier().GetName());
    return names;
}
std::vector<std::string> Keys(const std::vector<DbObject*>& records) {
    std::vector<std::string> keys;
    for (const DbObject* record : records) keys.push_back(record->GetIdentifier().GetText());
    return keys;
}
// The description of the calling thread's last error.
std::string ErrorText() {
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so a second call without a
    // new failure gives an empty text.
    if (GetErrorInfo(0, &info.p) != S_OK || !info) return "";
    CComBSTR text;
    info->GetDescription(&text.m_str);
    return quor::transport::WideToAnsi(quor::com::bstr_view(text.m_str));
}
template <class List>
std::vector<LONG> Items(List* list) {
    std::vector<LONG> items;
    LONG count = 0;
    if (list) list->get_Count(&count);
    // The COM list counts from 1. The -1 shows up in the result if get_Item writes nothing.
    for (LONG i = 1; i <= count; ++i) {
        LONG value = -1;
        list->get_Item(i, &value);
        items.push_back(value);
    }
    return items;
}

TEST(OpticalRecords, TheReceiveStatisticsHoldTheirMembersRangesAlarmsAndWireOrder) {
    DbOpConnStatisticRx statistic(DbObjectIdentifier("OptConRx", "Statistic"));
    EXPECT_EQ(Names(statistic),
              (std::vector<std::string>{"AlarmFrequency", "AlarmLos", "Frequency", "FrequencyNegativeOffset",
                                        "FrequencyOffset", "FrequencyPositiveOffset", "InputStatus", "NominalFrequency",
                                        "PowerLevel", "SummaryAlarm", "SummaryAlarmHistory", "ValidityFlag"}));
    // The alarms go by their type value, not by member order: 0 is AlarmLos although
    // AlarmFrequency comes first among the names.
    EXPECT_EQ(statistic.GetAlarms().at(0), &Member<AlarmContainer>(statistic, "AlarmLos"));
    EXPECT_EQ(statistic.GetAlarms().at(1), &Member<AlarmContainer>(statistic, "AlarmFrequency"));
    EXPECT_EQ(statistic.GetAlarms().size(), 2u);
    EXPECT_TRUE(statistic.GetErrors().empty());

    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 0) << "new";
    statistic.SetDefaults();
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 2488320000);
    Member<bool>(statistic, "InputStatus").Set(true);
    Member<std::uint64_t>(statistic, "Frequency").Set(2488320010);
    Member<std::int64_t>(statistic, "FrequencyOffset").Set(10);
    Member<double>(statistic, "PowerLevel").Set(-7.5);
    // Only measurements are cleared: the frequency, its offset and the power level return to 0,
    // while the input status and the nominal rate stay.
    statistic.ResetToAbsent();
    EXPECT_TRUE(Member<bool>(statistic, "InputStatus").GetValue());
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 2488320000);
    EXPECT_EQ(statistic.Wide().Value("Frequency"), 0);
    EXPECT_EQ(statistic.Wide().Value("FrequencyOffset"), 0);
    EXPECT_EQ(Member<double>(statistic, "PowerLevel").GetValue(), 0.0);

    auto& power = static_cast<DbDataValidRange<double>&>(Member<double>(statistic, "PowerLevel"));
    auto& negative = static_cast<DbDataValidRange<std::int64_t>&>(Member<std::int64_t>(statistic, "FrequencyNegativeOffset"));
    power.SetState(ED);
    negative.SetState(ED);
    // Both bounds are inclusive: -100.0 and 100.0 pass, -100.1 is refused.
    EXPECT_NO_THROW(power.Validate(-100.0));
    EXPECT_NO_THROW(power.Validate(100.0));
    EXPECT_EQ(std::get<1>(db_testing::Refusal([&] { power.Validate(-100.1); })), "Invalid value");
    EXPECT_NO_THROW(negative.Validate(0));
    // The lowest value accepted. INT64_MIN is one below it and has no positive counterpart in 64
    // bits.
    EXPECT_NO_THROW(negative.Validate(-INT64_MAX));
    EXPECT_THROW(negative.Validate(1), ExceptionBase);
    EXPECT_THROW(negative.Validate(INT64_MIN), ExceptionBase) << "the bound is -(2^63 - 1)";
}

TEST(OpticalRecords, TheTransmitRecordsKeepTheirOwnDefaultsAndTheCutoffIgnoresStates) {
    DbOwner owner;
    DbOpConnStatisticTx statistic(DbObjectIdentifier("OptConTx", "Statistic"));
    statistic.RegisterOwner(&owner);
    EXPECT_TRUE(statistic.GetAlarms().empty()) << "AlarmLoc is no alarm of the map";
    statistic.Validate(false);
    Member<AlarmContainer>(statistic, "AlarmLoc").GetModifiableValue().Set(1, 1, 9);
    // The defaults clear the alarm container filled just before, while the record stays valid.
    statistic.SetDefaults();
    EXPECT_TRUE(statistic.IsValid()) << "the base's members are left alone";
    EXPECT_EQ(Member<AlarmContainer>(statistic, "AlarmLoc").GetValue().GetAlarmedSeconds(), 0u);

    DbOpConnInjection injection(DbObjectIdentifier("OptConTx", "Injection"));
    EXPECT_EQ(Names(injection), (std::vector<std::string>{"AlarmGenerationStatus", "AlarmType"}));

    DbOpConnConfigurationTx configuration(DbObjectIdentifier("OptConTx", "Configuration"));
    configuration.FindMember(DbDataIdentifier("LaserWavelength"))->SetState(ED);
    auto& wavelength = static_cast<DbDataValidList<std::uint8_t>&>(Member<std::uint8_t>(configuration, "LaserWavelength"));
    // Without a mounted host the list of valid wavelengths is empty, so even 0 is refused, a value
    // the list does hold after a mount.
    EXPECT_EQ(std::get<1>(db_testing::Refusal([&] { wavelength.Validate(0); })), "Invalid value") << "empty set";

    DbOpConnConfigLaserCutoff cutoff(DbObjectIdentifier("OptConTx", "LaserCutoff"));
    cutoff.RegisterOwner(&owner);
    // U is paired with writing true and RO with writing false. Both must be stored, so a read-only
    // state does not stop the cut-off.
    for (std::uint32_t state : {U, RO}) {
        cutoff.SetMembersState(state);
        cutoff.SetLaserCutoffStatus(state == U);
        EXPECT_EQ(cutoff.GetLaserCutoffStatus(), state == U);
    }
}

// Takes the fixture's default of no peer, so the link records what is sent and the answer wait is
// 0.
class OpticalConnectorTest : public OpticalTest {};

TEST_F(OpticalConnectorTest, TheListsAndKeysOfBothDirections) {
    // The statistic is reported but not saved. LaserCutoff belongs to the transmitter, yet it is
    // in neither list and, after the mount, has no interface under its path.
    EXPECT_EQ(Keys(tx.GetSaveObjects()), (std::vector<std::string>{"Configuration", "Injection"}));
    EXPECT_EQ(Keys(tx.GetReportObjects()), (std::vector<std::string>{"Configuration", "Injection", "Statistic"}));
    EXPECT_TRUE(rx.GetSaveObjects().empty());
    EXPECT_EQ(Keys(rx.GetReportObjects()), std::vector<std::string>{"Statistic"});
    EXPECT_EQ(tx.GetLaserCutoff().GetOwner(), &tx);

    JoinAndMount();
    for (const char* key : {"Tx/Statistic", "Tx/Configuration", "Tx/Injection", "Rx/Statistic"})
        EXPECT_TRUE(Find<IBaseObject>(key)) << key;
    EXPECT_FALSE(Find<IBaseObject>("Tx/LaserCutoff"));
    // Mounted elsewhere without an unmount: the unmount removes both paths' keys.
    tx.Mount(kPath + "Other/", 0);
    tx.Unmount();
    for (const char* key : {"Tx/Statistic", "Tx/Configuration", "Other/Injection"})
        EXPECT_FALSE(Find<IBaseObject>(key)) << key;
}

TEST_F(OpticalConnectorTest, TheWavelengthIsTheModulesAndTheLaserStatusTakesVariantTrueOnly) {
    auto configuration = Find<IOpticalConnectorConfigurationTx>("Tx/Configuration");
    EXPECT_FALSE(configuration) << "not before the mount";
    auto& wavelengths = static_cast<DbDataValidList<std::uint8_t>&>(*tx.GetConfiguration().FindMember(
        DbDataIdentifier("LaserWavelength")));
    EXPECT_TRUE(wavelengths.GetValidValues().empty()) << "before the first mount";
    JoinAndMount();
    configuration = Find<IOpticalConnectorConfigurationTx>("Tx/Configuration");
    ASSERT_TRUE(configuration);
    CComPtr<ILaserWavelengthList> list;
    ASSERT_EQ(configuration->GetAvailableLaserWavelengths(&list.p), S_OK);
    EXPECT_EQ(Items(list.p), (std::vector<LONG>{0, 1}));
    EXPECT_EQ(State(tx.GetConfiguration(), "LaserWavelength"), NA);
    EXPECT_EQ(State(tx.GetConfiguration(), "LaserStatus"), ED);
    // The value is judged before the state: an available wavelength meets the read-only refusal,
    // while an unknown one is an invalid argument although the member is just as read-only.
    EXPECT_EQ(configuration->put_LaserWavelength(LaserWavelength1550), kReadOnly);
    EXPECT_EQ(configuration->put_LaserWavelength(LaserWavelengthUnknown), kInvalidArgument);
    ELaserWavelength wavelength = LaserWavelengthUnknown;
    ASSERT_EQ(configuration->get_LaserWavelength(&wavelength), S_OK);
    EXPECT_EQ(wavelength, LaserWavelength1310);
    ASSERT_EQ(configuration->put_LaserStatus(1), S_OK);
    // Starts as VARIANT_TRUE, which is -1, so the getter has to overwrite it for the check to
    // pass. The put of 1 above succeeds but stores false.
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(configuration->get_LaserStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE) << "1 is no VARIANT_TRUE";
    EXPECT_EQ(configuration->get_LaserStatus(nullptr), E_POINTER);
}

TEST_F(OpticalConnectorTest, TheInjectionOffersLossOfSignalAloneAndSendsItsTwoMembers) {
    JoinAndMount();
    auto injection = Find<IOpticalConnectorInjection>("Tx/Injection");
    ASSERT_TRUE(injection);
    CComPtr<IAlarmTypeList> types;
    ASSERT_EQ(injection->GetAvailableAlarmTypes(&types.p), S_OK);
    EXPECT_EQ(Items(types.p), std::vector<LONG>{OptConnAlarmTypeRxLos});
    EXPECT_EQ(injection->put_AlarmType(OptConnAlarmTypeRxFrequency), kInvalidArgument);
    EXPECT_EQ(ErrorText(), "Invalid value");
    // Only the low byte counts: 256 + OptConnAlarmTypeRxLos narrows to OptConnAlarmTypeRxLos,
    // which is in the list.
    EXPECT_EQ(injection->put_AlarmType(static_cast<EOpticalConnAlarmTypeRx>(256 + OptConnAlarmTypeRxLos)), S_OK)
        << "its low byte";
    // Empties the link's record of messages, so the count below covers the status write alone.
    application.link.Take();
    ASSERT_EQ(injection->put_AlarmGenerationStatus(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(tx.GetInjection().GetAlarmGenerationStatus());
    EXPECT_EQ(SentTo(application.link, ModulePeer::ToHex(Key("OptConTx\xA7Injection"))), 1);
    EOpticalConnAlarmTypeRx type{};
    EXPECT_EQ(injection->get_AlarmType(nullptr), E_POINTER);
    ASSERT_EQ(injection->get_AlarmType(&type), S_OK);
    EXPECT_EQ(type, OptConnAlarmTypeRxLos);
}

TEST_F(OpticalConnectorTest, InThroughModeOnlyTheConfigurationStaysApplicable) {
    // The mode and the direction are set before the hosts join and mount, so they are in place
    // when the states are first worked out.
    handler.GetTchAppParam()->SetTestMode(TestModeThroughMode);
    tx.GetAppParam()->SetDirection(1);
    JoinAndMount();
    EXPECT_NE(tx.GetConfiguration().GetState(), NA);
    EXPECT_EQ(tx.GetInjection().GetState(), NA);
    EXPECT_EQ(tx.GetStatistic().GetState(), NA);
    EXPECT_EQ(State(tx.GetStatistic(), "LaserWavelength"), RO) << "whatever the record's state";
}

// Leaving during a test switches the laser off although the configuration
// is read-only, and detaches every controller.
TEST_F(OpticalConnectorTest, LeavingSwitchesTheLaserOffEvenWhileReadOnly) {
    JoinAndMount();
    auto configuration = Find<IOpticalConnectorConfigurationTx>("Tx/Configuration");
    ASSERT_EQ(configuration->put_LaserStatus(VARIANT_TRUE), S_OK);
    // Starting the injection makes the configuration read-only, so the client's attempt to switch
    // the laser off is refused and only leaving can do it.
    handler.GetInjection()->Start();
    ASSERT_EQ(tx.GetConfiguration().GetState(), RO);
    EXPECT_EQ(configuration->put_LaserStatus(VARIANT_FALSE), kReadOnly);
    // Drops the messages sent so far; the single configuration message counted below then comes
    // from leaving.
    application.link.Take();
    tx.LeaveTestStructure();
    EXPECT_FALSE(tx.GetConfiguration().LaserStatus().GetValue());
    EXPECT_EQ(SentTo(application.link, ModulePeer::ToHex(Key("OptConTx\xA7" "Configuration"))), 1);
    EXPECT_FALSE(tx.GetController<SCtrlOpcConfigTx>(opc_tx::Configuration).IsReady()) << "detached";
    EXPECT_FALSE(tx.GetController<SCtrlOpcInject>(opc_tx::Injection).IsReady());
}

TEST_F(OpticalConnectorTest, TheReceiverMeasuresWithExactRatesAndTriggersOnLossOfSignalAlone) {
    JoinAndMount();
    DbOpConnStatisticRx& statistic = rx.GetStatistic();
    EXPECT_EQ(rx.GetSdtTriggers()->TriggerList().GetValidValues(), (std::set<unsigned>{0x21000}));
    auto receiver = Find<IOpticalConnectorStatisticRx>("Rx/Statistic");
    ASSERT_TRUE(receiver);
    CComVariant value;
    ASSERT_EQ(receiver->get_NominalFrequency(&value), S_OK);
    // The currency type serves as a plain 64-bit integer here. Read as a currency amount, with its
    // four implied decimals, 2488320000 would come out as 248832.
    EXPECT_EQ(value.vt, VT_CY);
    EXPECT_EQ(value.cyVal.int64, 2488320000) << "raw bit/s, not scaled";
    // The offset is stored while Frequency is still 0, so the getter gives 0. Once a frequency is
    // set, the same stored -12 is returned.
    Member<std::int64_t>(statistic, "FrequencyOffset").Set(-12);
    ASSERT_EQ(receiver->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, 0) << "nothing received";
    Member<std::uint64_t>(statistic, "Frequency").Set(2488320000);
    ASSERT_EQ(receiver->get_Frequency(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, 2488320000);
    ASSERT_EQ(receiver->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, -12);

    const struct {
        const char* member;
        bool maximum;
        VARTYPE vt;
        double expected;
    } bounds[] = {
        {"FrequencyNegativeOffset", false, VT_CY, -9223372036854775807.0},
        {"FrequencyNegativeOffset", true, VT_CY, 0},
        {"Frequency", true, VT_CY, 9223372036854775807.0},
        {"PowerLevel", false, VT_R8, -100.0},
        {"PowerLevel", true, VT_R8, 100.0},
    };
    for (const auto& b : bounds) {
        CComVariant bound;
        CComBSTR name(quor::com::to_utf16(b.member).c_str());
        ASSERT_EQ(b.maximum ? receiver->GetMemberMaxValue(name, &bound) : receiver->GetMemberMinValue(name, &bound), S_OK);
        EXPECT_EQ(bound.vt, b.vt) << b.member;
        // Only the double bounds are compared by value. A double cannot hold 2^63 - 1 exactly and
        // rounds it to 2^63, so the lowest offset is checked as an integer after the loop.
        if (b.vt == VT_R8) {
            EXPECT_EQ(bound.dblVal, b.expected) << b.member;
        }
    }
    CComVariant lowest;
    receiver->GetMemberMinValue(CComBSTR(u"FrequencyNegativeOffset"), &lowest);
    EXPECT_EQ(lowest.cyVal.int64, -INT64_MAX);

    handler.GetInjection()->Start();
    // InputStatus was not set in this test, so once it runs the five measured members are PE,
    // while InputStatus itself is RO and NominalFrequency follows the record.
    for (const char* member : {"PowerLevel", "Frequency", "FrequencyOffset", "FrequencyPositiveOffset",
                               "FrequencyNegativeOffset"})
        EXPECT_EQ(State(statistic, member), PE) << member << " without input";
    EXPECT_EQ(State(statistic, "InputStatus"), RO);
    EXPECT_EQ(State(statistic, "NominalFrequency"), statistic.GetState());

    CComPtr<IAlarm> alarm;
    EXPECT_EQ(receiver->GetAlarm(OptConnAlarmTypeRxFrequency, &alarm.p), S_OK);
    // The next call writes through the raw pointer, so the first reference must be released or it
    // would leak. It also leaves the pointer null for the check that a refused type hands out no
    // alarm.
    alarm.Release();
    // The record has alarms 0 and 1, so 2 is the first value without one.
    EXPECT_EQ(receiver->GetAlarm(static_cast<EOpticalConnAlarmTypeRx>(2), &alarm.p), E_INVALIDARG);
    EXPECT_FALSE(alarm);
    EXPECT_EQ(receiver->GetAlarm(OptConnAlarmTypeRxLos, nullptr), E_POINTER);
}

}  // namespace
