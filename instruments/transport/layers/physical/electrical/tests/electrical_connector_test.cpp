/*
 * Runs a transmitter and a receiver as a coupled pair and checks their records, member states and
 * the COM objects a client sees. ElecConnTest makes both hosts; a test then calls JoinAndMount and
 * Place, which attaches a child application whose mapping number selects the valid sets, defaults
 * and states on both sides. Values are read from the records by member name, or through COM
 * interfaces found under the mount path, so the COM checks need the mount first. Two further tests
 * stand outside that fixture, one on bare records and one on a second receiver.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "platform/com/ccombstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/com_ptr.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kOutOfRange;
using db_testing::kReadOnly;
using Bytes = std::set<std::uint8_t>;

// T has to be the exact type the member stores, because the cast is not checked at run time, and
// the name has to exist in the record.
template <class T>
DbData<T>& Member(DbObject& record, const char* name) {
    return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
}
// Works for one-byte members that keep a list of valid values, such as LineCoding, Lbo or the
// error types.
Bytes Valid(DbObject& record, const char* name) {
    return static_cast<DbDataValidList<std::uint8_t>&>(*record.FindMember(DbDataIdentifier(name))).GetValidValues();
}
std::uint32_t State(DbObject& record, const char* name) { return record.FindMember(DbDataIdentifier(name))->GetState(); }

// A connector's transmitter and receiver made, owned and joined as the
// server does, coupled, with the signal application placed on both.
class ElecConnTest : public ControllerTest {
protected:
    static inline const std::string kPath = "/Pirrow/Test[@id='1']/Bantam[@id='1']/";

    ElecConnTest() {
        application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        application.SetInterfaceManager(&interfaces);
        // The casts give both pointers one type, without which the braced list could not be
        // deduced.
        for (ApfTestApplication* host : {static_cast<ApfTestApplication*>(&tx), static_cast<ApfTestApplication*>(&rx)}) {
            // The layer is made first, since the parameter record used on the next line belongs to
            // it.
            layer_testing::MakeLayer(*host, application, owner);
            host->GetAppParam()->SetCoupled(true);
        }
        // A client watches the configurations: their member states follow.
        tx.GetConfiguration().SetVisibility(true);
        rx.GetConfiguration().SetVisibility(true);
        tx.GetInjection().SetVisibility(true);
        // The child gets no layer of its own, so its main application and parameter record are
        // supplied by hand; Place needs that record to store the mapping.
        child.SetMainApp(&application);
        child.SetAppParam(new DbAppParamBase(DbObjectIdentifier("Ds1OhRx", "AppParam")));
        child.GetAppParam()->RegisterOwner(&owner);
    }
    // Each stage for both, as the server stops its applications.
    ~ElecConnTest() override {
        // Both hosts finish a stage before either begins the next, so the records of both sides
        // are still there while the controllers go.
        tx.DestroyControllers();
        rx.DestroyControllers();
        tx.DestroyComObjects();
        rx.DestroyComObjects();
        tx.DestroyDbObjects();
        rx.DestroyDbObjects();
        child.DestroyDbObjects();
    }
    void JoinAndMount() {
        // The hosts are coupled in both directions before either is mounted, so each already knows
        // its twin when its mount resets it. The two mount paths are also the prefixes Find relies
        // on: "Tx/Injection" is looked up as kPath followed by that key.
        rx.SetCoupledApplication(&tx);
        tx.SetCoupledApplication(&rx);
        tx.JoinTestStructure(&handler);
        rx.JoinTestStructure(&handler);
        tx.Mount(kPath + "Tx/", 0);
        rx.Mount(kPath + "Rx/", 0);
    }
    // The signal of `mapping` placed on both, the last one removed first.
    void Place(std::uint8_t mapping) {
        // Looking at tx is enough, since the child is added to and removed from both hosts
        // together. On a first call, or after a test has removed the child itself, there is
        // nothing to take off.
        if (!tx.GetChildApplications().empty()) {
            tx.RemoveChildApplication(&child);
            rx.RemoveChildApplication(&child);
        }
        // The mapping changes while the child is attached to neither host, so both meet the new
        // number when the child is added.
        child.GetAppParam()->SetMapping(mapping);
        tx.AddChildApplication(&child);
        rx.AddChildApplication(&child);
    }
    // Gives a null pointer when nothing is found under the key or when the object does not offer
    // Itf. A successful QueryInterface adds the reference that the returned pointer owns.
    template <class Itf>
    CComPtr<Itf> Find(const std::string& key) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + key, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    CComPtr<IElectricalConnectorInjection> Injection() { return Find<IElectricalConnectorInjection>("Tx/Injection"); }
    CComPtr<IElectricalConnectorStatisticRx> Statistic() { return Find<IElectricalConnectorStatisticRx>("Rx/Statistic"); }
    // The description of the calling thread's last error.
    static std::string ErrorText() {
        CComPtr<IErrorInfo> info;
        // GetErrorInfo also clears the thread's error, so a text can be read once per failure, and
        // a second call without a new failure gives an empty string.
        if (GetErrorInfo(0, &info.p) != S_OK || !info) return "";
        CComBSTR text;
        info->GetDescription(&text.m_str);
        return quor::transport::WideToAnsi(quor::com::bstr_view(text.m_str));
    }
    double RateMaximum() { return tx.GetInjection().AutomatedErrorRate().GetMaximum(); }

    // Declared before the hosts and therefore destroyed after them.
    quor::transport::ComInterfaceManager interfaces;
    TestAppElecConnTxHost tx;
    TestAppElecConnRxHost rx;
    ApfTestApplication child{ApfIdentifier("Ds1OhRx", 27)};
};

// Each row places one mapping on the same pair of hosts and compares both directions with it.
// Since the hosts are not rebuilt between rows, a value left over from the previous signal would
// also fail: going from 39 to 40 has to move the line coding from 0 to 4 and Lbo from 6 to 38.
TEST_F(ElecConnTest, TheSignalCarriedGivesTheSetsDefaultsAndStatesOfBothDirections) {
    struct Case {
        std::uint8_t mapping;
        Bytes codings;
        std::uint8_t coding;
        Bytes terminations;
        Bytes lbos;
        std::uint8_t lbo;
        std::uint32_t exz;
        Bytes errors;
    };
    // An empty Lbo set goes with state NA while the value still becomes the default 6, as for 41
    // and 43. Mapping 42 shows that ErrorExz can be PE although the injection offers error type 0
    // alone.
    const Case cases[] = {
        {39, {0, 2}, 0, {0, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 9, 10}, 6, PE, {0, 1}},
        {40, {4}, 4, {0, 1}, {8, 32, 38}, 38, PE, {0, 1}},
        {41, {1, 2}, 1, {0, 1, 2}, {}, 6, NA, {0}},
        {43, {1}, 1, {0, 1}, {}, 6, NA, {0}},
        {49, {3}, 3, {0, 1}, {38}, 38, NA, {0}},
        {42, {0}, 0, {0, 1}, {}, 6, PE, {0}},
    };
    JoinAndMount();
    for (const Case& c : cases) {
        Place(c.mapping);
        // Widened to int because a one-byte value would be printed as a character in the failure
        // message.
        const int m = c.mapping;
        EXPECT_EQ(Valid(rx.GetConfiguration(), "LineCoding"), c.codings) << m;
        EXPECT_EQ(rx.GetConfiguration().LineCoding().GetValue(), c.coding) << m;
        EXPECT_EQ(Valid(tx.GetConfiguration(), "LineCoding"), c.codings) << m;
        EXPECT_EQ(Valid(rx.GetConfiguration(), "TerminationMode"), c.terminations) << m;
        EXPECT_EQ(Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").GetValue(), 0) << m;
        EXPECT_EQ(Valid(tx.GetConfiguration(), "Lbo"), c.lbos) << m;
        EXPECT_EQ(Member<std::uint8_t>(tx.GetConfiguration(), "Lbo").GetValue(), c.lbo) << m;
        EXPECT_EQ(State(tx.GetConfiguration(), "Lbo"), c.lbos.empty() ? NA : ED) << m;
        EXPECT_EQ(State(rx.GetStatistic(), "ErrorExz"), c.exz) << m;
        EXPECT_EQ(Valid(tx.GetInjection(), "AutomatedErrorType"), c.errors) << m;
        EXPECT_EQ(Valid(tx.GetInjection(), "ManualErrorType"), c.errors) << m;
    }
    // Without a signal the configuration members turn NA, whereas the error set is still the {0}
    // of mapping 42, the last row placed.
    tx.RemoveChildApplication(&child);
    rx.RemoveChildApplication(&child);
    EXPECT_EQ(Valid(rx.GetConfiguration(), "LineCoding"), Bytes{0});
    for (const char* member : {"LineCoding", "TerminationMode"}) EXPECT_EQ(State(rx.GetConfiguration(), member), NA);
    for (const char* member : {"LineCoding", "Lbo"}) EXPECT_EQ(State(tx.GetConfiguration(), member), NA);
    EXPECT_EQ(Valid(tx.GetInjection(), "AutomatedErrorType"), Bytes{0}) << "the last sets stay";
}

TEST_F(ElecConnTest, WhileRestoringASignalNarrowsTheSetsButKeepsTheValuesStillValid) {
    // Without a test attached nothing is being restored.
    handler.GetStructure()->RegisterOwner(&owner);
    handler.GetStructure()->SetMount(TestMountRestoring);
    // Mapping 39 accepts termination 2, yet the value goes back to the default 0: the restoring
    // mount alone, before the hosts have joined, does not protect it.
    Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").Set(2);
    Place(39);
    EXPECT_EQ(Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").GetValue(), 0);

    JoinAndMount();
    // The child is taken off so that the values below are stored before the signal arrives, as in
    // a restore.
    tx.RemoveChildApplication(&child);
    rx.RemoveChildApplication(&child);
    // The three values lie in the sets of mapping 39 but differ from its defaults: 2 and not 0, 2
    // and not 0, 9 and not 6. A plain reset to defaults would therefore be noticed.
    rx.GetConfiguration().LineCoding().Set(2);
    Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").Set(2);
    Member<std::uint8_t>(tx.GetConfiguration(), "Lbo").Set(9);
    Place(39);
    EXPECT_EQ(rx.GetConfiguration().LineCoding().GetValue(), 2);
    EXPECT_EQ(Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").GetValue(), 2);
    EXPECT_EQ(Member<std::uint8_t>(tx.GetConfiguration(), "Lbo").GetValue(), 9);
    // Mapping 43 accepts coding {1} and terminations {0, 1}, so the stored 2 drops out of both
    // sets and the defaults 1 and 0 take over.
    Place(43);
    EXPECT_EQ(rx.GetConfiguration().LineCoding().GetValue(), 1) << "no longer valid";
    EXPECT_EQ(Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").GetValue(), 0);
}

// The limit is followed through one change at a time: first the error type, then the line coding,
// then the signal, then the error type again.
TEST_F(ElecConnTest, TheAutomatedRateIsCappedByTheErrorAndTheLineCoding) {
    JoinAndMount();
    Place(39);
    auto injection = Injection();
    ASSERT_TRUE(injection);
    ASSERT_EQ(injection->SetErrorType(ErrorGenerationModeAutomated, ElectConnErrorTypeExz), S_OK);
    EXPECT_DOUBLE_EQ(RateMaximum(), 0.12);
    auto configuration = Find<IElectricalConnectorConfigurationTx>("Tx/Configuration");
    // The error type stays Exz here, so the fall from 0.12 to 0.062 comes from the line coding
    // alone.
    ASSERT_EQ(configuration->put_LineCoding(LineCodingAmi), S_OK);
    EXPECT_DOUBLE_EQ(RateMaximum(), 0.062);
    // Mapping 40 has line coding 4 as its single choice, and the Exz limit rises to 0.25.
    Place(40);
    EXPECT_DOUBLE_EQ(RateMaximum(), 0.25);
    ASSERT_EQ(injection->SetErrorType(ErrorGenerationModeAutomated, ElectConnErrorTypeCv), S_OK);
    EXPECT_DOUBLE_EQ(tx.GetInjection().AutomatedErrorRate().GetMinimum(), 1e-9);
    EXPECT_DOUBLE_EQ(RateMaximum(), 0.01);
    EXPECT_EQ(State(tx.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA);

    // The rate lies below the minimum of 1e-9 checked above. The error text is read straight after
    // the failing call, before another call can replace it.
    EXPECT_EQ(injection->put_AutomatedErrorRate(1e-10), kInvalidArgument);
    EXPECT_EQ(ErrorText(), "Invalid automated error rate");
    // The value -1 shows that a negative LONG does not wrap round into an accepted amount.
    for (LONG amount : {0, 51, -1}) {
        EXPECT_EQ(injection->put_AmountOfManualErrors(amount), kInvalidArgument) << amount;
        EXPECT_EQ(ErrorText(), "Invalid amount of manual error");
    }
    EElectricalConnErrorType type{};
    // A null output pointer gives E_POINTER; the next call passes a real one, so that mode 2 is
    // refused for the mode itself.
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(0), nullptr), E_POINTER);
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(ErrorText(), "Unknown error injection mode");
    CComPtr<IAlarmTypeList> alarms;
    ASSERT_EQ(injection->GetAvailableAlarmTypes(&alarms.p), S_OK);
    // The list counts from 1, and los starts at -1 so that a get_Item that writes nothing is
    // noticed.
    LONG count = 0, los = -1;
    alarms->get_Count(&count);
    alarms->get_Item(1, &los);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(los, ElectConnAlarmTypeRxLos);
}

TEST_F(ElecConnTest, TheReceiverMeasuresWithExactRatesAndTriggersOnLosAndErrors) {
    JoinAndMount();
    Place(39);
    std::vector<unsigned> triggers;
    // The ids are compared as a whole, so an extra trigger fails just as a missing one does.
    for (unsigned id : rx.GetSdtTriggers()->TriggerList().GetValidValues()) triggers.push_back(id);
    EXPECT_EQ(triggers, (std::vector<unsigned>{0x11000, 0x12000, 0x12001}));
    EXPECT_EQ(State(rx.GetStatistic(), "InputStatus"), RO);

    DbElecConnStatisticRx& statistic = rx.GetStatistic();
    // The offset is stored while Frequency is still 0, and the getter answers 0 until a frequency
    // is there; once Frequency is 2048000 the same stored 12 comes through.
    Member<std::int64_t>(statistic, "FrequencyOffset").Set(12);
    CComVariant value;
    ASSERT_EQ(Statistic()->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.vt, VT_CY);
    EXPECT_EQ(value.cyVal.int64, 0) << "nothing received";
    Member<std::uint64_t>(statistic, "Frequency").Set(2048000);
    ASSERT_EQ(Statistic()->get_Frequency(&value), S_OK);
    // VT_CY serves as a carrier for a 64-bit integer, so cyVal.int64 has to be read directly.
    // Taken as a currency amount, which is scaled by 10000, 2048000 would read as 204.8.
    EXPECT_EQ(value.vt, VT_CY);
    EXPECT_EQ(value.cyVal.int64, 2048000);
    ASSERT_EQ(Statistic()->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, 12);
    // The nominal frequency does not follow the measured one: it stays 1544000 while Frequency
    // holds 2048000.
    ASSERT_EQ(Statistic()->get_NominalFrequency(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, 1544000);

    TestInjection().Start();
    // With no input status set after the start, the four measured members are PE, while the
    // nominal frequency keeps the state of the whole statistic.
    for (const char* member : {"PowerLevel", "Amplitude", "Frequency", "FrequencyOffset"})
        EXPECT_EQ(State(statistic, member), PE) << member;
    EXPECT_EQ(State(statistic, "NominalFrequency"), statistic.GetState()) << "known without input";
    Member<bool>(statistic, "InputStatus").Set(true);
    // The states are checked after this call, which announces the input status stored just before.
    statistic.Notify(nullptr, 0x01);
    EXPECT_EQ(State(statistic, "Frequency"), statistic.GetState()) << "measured again";

    CComPtr<IAlarm> alarm;
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EElectricalConnAlarmTypeRx>(2), &alarm.p), E_INVALIDARG);
    EXPECT_FALSE(alarm);
    CComPtr<IError> error;
    EXPECT_EQ(Statistic()->GetError(ElectConnErrorTypeExz, &error.p), S_OK);
    CComPtr<IElectricalConnectorStatisticTx> sent = Find<IElectricalConnectorStatisticTx>("Tx/Statistic");
    // Starts as a non-null dummy to prove that the call writes null and does not leave the pointer
    // alone. It is a raw pointer because a CComPtr would call Release on the dummy address.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(sent->GetAlarm(ElectConnAlarmTypeTxLoc, &none), S_OK);
    EXPECT_EQ(none, nullptr) << "no item, and nothing left to use";
    EXPECT_EQ(sent->GetAlarm(ElectConnAlarmTypeTxLoc, nullptr), E_POINTER);
}

TEST_F(ElecConnTest, TheTransmittersLineCodingReachesTheReceiverEvenWhereItIsNotValid) {
    JoinAndMount();
    Place(43);
    // Gives the transmitter a set that differs from the receiver's, which is still {1} from
    // mapping 43.
    tx.GetConfiguration().LineCoding().SetValidValues({0, 2});
    auto configuration = Find<IElectricalConnectorConfigurationTx>("Tx/Configuration");
    // The value does not fit in one byte: 256 + LineCodingAmi keeps LineCodingAmi as its low byte,
    // and that is what the receiver is expected to hold.
    ASSERT_EQ(configuration->put_LineCoding(static_cast<ELineCoding>(256 + LineCodingAmi)), S_OK);
    EXPECT_EQ(rx.GetConfiguration().LineCoding().GetValue(), LineCodingAmi);
    EXPECT_EQ(Member<std::uint8_t>(rx.GetConfiguration(), "TerminationMode").GetValue(), 0);
    EXPECT_EQ(Member<std::uint8_t>(tx.GetConfiguration(), "Lbo").GetValue(), 6) << "each side's own";
    auto receive = Find<IElectricalConnectorConfigurationRx>("Rx/Configuration");
    // Mapping 43 allows terminations 0 and 1, so the bridge mode is refused for its value; after
    // the start a put is refused as read-only.
    EXPECT_EQ(receive->put_TerminationMode(TerminationModeBridge), kInvalidArgument);
    TestInjection().Start();
    EXPECT_EQ(receive->put_TerminationMode(TerminationModeMon), kReadOnly);
}

// Uses records without hosts or controllers, so the values come from construction, SetDefaults and
// ResetToAbsent alone.
TEST(ElecConnRecords, NewObjectsHoldNoSignalAndTheRatesKeepTheirExactBounds) {
    DbElecConnConfigurationTx configuration(DbObjectIdentifier("ElecConTxBantam1", "Configuration"));
    EXPECT_EQ(configuration.LineCoding().GetValue(), kNoLineCoding);
    EXPECT_EQ(Member<std::uint8_t>(configuration, "Lbo").GetValue(), 0);
    configuration.SetDefaults();
    EXPECT_EQ(Member<std::uint8_t>(configuration, "Lbo").GetValue(), 6);

    DbElecConnStatisticRx statistic(DbObjectIdentifier("ElecConRxBantam1", "Statistic"));
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 0);
    statistic.SetDefaults();
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 1544000);
    // The nominal frequency survives the reset to absent, unlike a wide member whose row does not
    // keep its value.
    statistic.ResetToAbsent();
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 1544000);
    auto& negative = Member<std::int64_t>(statistic, "FrequencyNegativeOffset");
    auto& offset = Member<std::int64_t>(statistic, "FrequencyOffset");
    // No controller gives these members a state here, so the test does it itself before
    // validating.
    negative.SetState(ED);
    offset.SetState(ED);
    // The bound is exact: INT64_MIN lies one below -INT64_MAX, and as doubles both would round to
    // the same number.
    EXPECT_NO_THROW(negative.Validate(-INT64_MAX));
    EXPECT_THROW(negative.Validate(1), ExceptionBase);
    EXPECT_THROW(offset.Validate(INT64_MIN), ExceptionBase);
}

TEST(ElecConnSecondReceiver, IsSupportedOnlyInTheDualReceiveMode) {
    // A plain TEST has no fixture, so this local class borrows the members of ControllerTest.
    // TestBody has to be defined for the class to be instantiated, and the test runner does not
    // call SetUp or TearDown on the object.
    class Test : public ControllerTest {
    public:
        void TestBody() override {}
        void Check() {
            application.manager.SetAnswerWait(0);
            // The last number, 1, is what CreateControllers passes to both controllers as the
            // second receiver.
            TestAppElecConnRxHost second(ApfIdentifier("ElecConRxBantam2", 21, 1));
            second.SetMainApp(&application);
            second.CreateDbObjects();
            second.CreateControllers();
            second.GetAppParam()->RegisterOwner(&owner);
            second.GetAppParam()->SetReserved(true);
            second.JoinTestStructure(&handler);
            EXPECT_EQ(second.GetConfiguration().GetState(), U);
            EXPECT_EQ(second.GetStatistic().GetState(), U);
            // The mode changes while the host stays joined, and the configuration goes from U to
            // ED without a new join.
            TestParameters().SetTestMode(TestModeDualRx);
            EXPECT_EQ(second.GetConfiguration().GetState(), ED);
            // The host leaves before its controllers and records go, since it is a local object
            // and the handler outlives it.
            second.LeaveTestStructure();
            second.DestroyControllers();
            second.DestroyDbObjects();
        }
    } test;
    test.Check();
}

}  // namespace
