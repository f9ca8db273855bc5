/*
 * Tests the E1 receiver both through its COM interfaces and directly on its records. A fixture
 * templated on the host finds the COM objects by key, sets the framing and marks results as valid,
 * and it serves the first and the second receiver alike. The tests work on a mounted host: they
 * change the framing or the test mode, then compare member states, Sa masks and trigger lists with
 * the layer's tables. The last fixture adds a transmitter and the second receiver to the same
 * tree, to show which receiver follows the transmitter's framing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using U32 = std::vector<std::uint32_t>;

using pdh_testing::kEpmsKeys;
// What the framing decides on the receive side beside AIS, Lof, RAI, FAS and the Sa bits.
const char* const kMultiframeMembers[] = {"AlarmTs16Ais",   "AlarmLosCrcMframe", "AlarmRaiMframe", "AlarmLosMframe",
                                          "ErrorCrc4",      "ErrorEBit",         "SpareBitsTs16"};

// The base depends on Host, so its members are not found by plain name: host needs the using
// declaration, and Lookup and Member need this-> with the template keyword.
template <class Host>
class E1RxFixture : public PdhComTest<Host> {
protected:
    using PdhComTest<Host>::host;

    CComPtr<IE1ConfigurationRx> Configuration() { return this->template Lookup<IE1ConfigurationRx>("Configuration"); }
    CComPtr<IE1StatisticRx> Statistic() { return this->template Lookup<IE1StatisticRx>("Statistic"); }
    // A failed assertion leaves this helper but not the test, which then goes on with the framing
    // it had.
    void SetFraming(EE1Framing framing) { ASSERT_EQ(Configuration()->put_Framing(framing), S_OK); }
    // Copied to a vector in the list's own order, so a comparison checks the order as well as the
    // values.
    U32 Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // The results the module sends are valid: the statistics are read-only.
    void Validate() {
        // The flag is set before the notification, so that the state checked after it already
        // takes the flag into account.
        DbE1StatisticRx& statistic = host.GetStatistic();
        this->template Member<bool>(statistic, "ValidityFlag").Set(true);
        statistic.Notify(nullptr, 0x01);
        ASSERT_EQ(statistic.GetState(), RO);
    }
    // The start value -1 lies outside 0 to 15, so a getter that writes nothing cannot pass for a
    // mask.
    LONG Sa4Mask() {
        LONG mask = -1;
        EXPECT_EQ(Statistic()->get_SpareBitSa4Mask(&mask), S_OK);
        return mask;
    }
};
using E1RxTest = E1RxFixture<TestAppE1RxHost>;

TEST_F(E1RxTest, EachMountEntersSixKeysOnceAndUnmountLeavesNone) {
    JoinAndMount();
    // Held across the second mount: while this reference lives, a new object cannot take the same
    // address, so equal pointers mean the same object.
    const CComPtr<IE1StatisticRx> first = Statistic();
    host.Mount(kPath, 0);
    EXPECT_EQ(Statistic().p, first.p) << "the first registration stays";
    EXPECT_TRUE(Configuration());
    for (const char* key : kEpmsKeys) EXPECT_TRUE(Lookup<IDispatch>(key)) << key;
    host.Unmount();
    EXPECT_FALSE(Configuration());
    EXPECT_FALSE(Statistic());
    for (const char* key : kEpmsKeys) EXPECT_FALSE(Lookup<IDispatch>(key)) << key;
}

TEST_F(E1RxTest, UnframedOnlyAisAppliesAndPcm31Crc4HasItsTriggers) {
    JoinAndMount();
    DbE1StatisticRx& statistic = host.GetStatistic();
    SetFraming(E1FramingUnframed);
    // Walks the record's members and not the state table, so the expectation does not come from
    // the table under test. The masks are skipped, as they have no row there.
    for (const LayerMember& row : kE1StatisticRxMembers) {
        const std::string name = row.name;
        if (name.find("Mask") != std::string::npos) continue;
        EXPECT_EQ(State(statistic, row.name), name == "AlarmAis" ? PE : NA) << name;
    }
    // A trigger is 0xD1000 plus the alarm number or 0xD2000 plus the error number, where 0xD is
    // layer 13. Unframed leaves AIS, alarm 0.
    EXPECT_EQ(Triggers(), (U32{0xD1000}));
    SetFraming(E1FramingPcm31Crc4);
    // Alarms 0, 1, 2 and 5 and the three errors: the rows whose last letter is A.
    EXPECT_EQ(Triggers(), (U32{0xD1000, 0xD1001, 0xD1002, 0xD1005, 0xD2000, 0xD2001, 0xD2002}));
}

// Each framing gives every member its letter of the layer's table in one
// evaluation, and the Sa masks of the framing (unframed leaves them).
TEST_F(E1RxTest, EachFramingGivesItsRowOfTheTableAndItsSaMasks) {
    JoinAndMount();
    DbE1StatisticRx& statistic = host.GetStatistic();
    // 9 is neither 1 nor 15, so a mask that was kept can be told from one that was written. It is
    // set after the mount, which already gives the masks PCM30's 1.
    for (const char* mask : {"SpareBitsSa4Mask", "SpareBitsSa8Mask"}) Member<std::uint8_t>(statistic, mask).Set(9);
    const std::uint8_t masks[] = {9, 1, 15, 1, 15};
    // Unframed must come first: any other framing would overwrite the 9 before it could be seen to
    // stay.
    for (EE1Framing framing : {E1FramingUnframed, E1FramingPcm30, E1FramingPcm30Crc4, E1FramingPcm31, E1FramingPcm31Crc4}) {
        SetFraming(framing);
        // The letter is taken at the framing's number: "UAAUU" for AlarmTs16Ais gives PE at 1 and
        // 2, and NA at 0, 3 and 4.
        for (const PdhByFraming& row : e1_rx::kStatisticStates)
            EXPECT_EQ(State(statistic, row.member), row.states[framing] == 'A' ? PE : NA) << row.member << framing;
        for (const char* mask : {"SpareBitsSa4Mask", "SpareBitsSa8Mask"})
            EXPECT_EQ(Member<std::uint8_t>(statistic, mask).GetValue(), masks[framing]) << framing;
        EXPECT_EQ(Member<std::uint8_t>(statistic, "SpareBitsTs16Mask").GetValue(), 7) << "no row: its default";
    }
}

TEST_F(E1RxTest, WhileReadOnlyPcm31TakesTheMultiframeResultsAwayAndPcm30Crc4GivesThemBack) {
    JoinAndMount();
    SetFraming(E1FramingPcm30Crc4);
    Validate();
    DbE1StatisticRx& statistic = host.GetStatistic();
    // Both rows run on one mounted host, in this order. The multiframe members must come back as
    // RO and not PE, since the results stay valid while the framing does not use them. The Sa
    // masks change too, although the statistics are read-only.
    const struct {
        EE1Framing framing;
        std::uint32_t multiframe;
        LONG sa_mask;
    } rows[] = {{E1FramingPcm31, NA, 1}, {E1FramingPcm30Crc4, RO, 15}};
    for (const auto& row : rows) {
        SetFraming(row.framing);
        for (const char* member : kMultiframeMembers) EXPECT_EQ(State(statistic, member), row.multiframe) << member;
        for (const char* member : {"AlarmAis", "AlarmLof", "ErrorFas", "SpareBitsSa4"})
            EXPECT_EQ(State(statistic, member), RO) << member;
        EXPECT_EQ(State(statistic, "SpareBitsSi0"), NA) << "in every framing";
        EXPECT_EQ(Sa4Mask(), row.sa_mask) << row.framing;
        EXPECT_EQ(Member<std::uint8_t>(statistic, "SpareBitsSa8Mask").GetValue(), row.sa_mask) << row.framing;
    }
}

TEST_F(E1RxTest, SparesReadThroughTheirMasksAndSa7AnswersItsOwnDispid) {
    JoinAndMount();
    DbE1StatisticRx& statistic = host.GetStatistic();
    EXPECT_EQ(Sa4Mask(), 1) << "PCM30 at the mount";
    // Under PCM30's mask of 1, 14 (binary 1110) reads as 0, because its lowest bit is clear. 13
    // would read as 1 there, so getting 13 back further down proves that PCM31 CRC-4 has widened
    // the mask to 15.
    Member<std::uint8_t>(statistic, "SpareBitsSa4").Set(14);
    Member<std::uint8_t>(statistic, "SpareBitsSa7").Set(13);
    LONG value = -1;
    ASSERT_EQ(Statistic()->get_SpareBitSa4(&value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(Statistic()->get_SpareBitSi0(&value), S_OK);
    EXPECT_EQ(value, 1) << "unapplicable, still answered";
    SetFraming(E1FramingPcm31Crc4);
    CComVariant sa7;
    DISPPARAMS none{};
    // Called by number, because the typed getter would not show which DISPID the property answers.
    ASSERT_EQ(Statistic()->Invoke(0x3C, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &sa7, nullptr, nullptr), S_OK);
    EXPECT_EQ(sa7.lVal, 13);
    CComVariant nothing;
    EXPECT_EQ(Statistic()->Invoke(0x20, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &nothing, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(Statistic()->get_SpareBitTs16Mask(&value), S_OK);
    EXPECT_EQ(value, 7);
}

TEST_F(E1RxTest, AnUnapplicableAlarmIsStillAnsweredAndAnUnmappedTypeIsRefused) {
    JoinAndMount();
    Validate();
    AlarmContainer alarm;
    // The last argument, 4, is the number of alarmed seconds read back below.
    alarm.Set(2, 2, 4);
    Member<AlarmContainer>(host.GetStatistic(), "AlarmLosCrcMframe").SetValue(alarm);
    CComPtr<IAlarm> item;
    ASSERT_EQ(Statistic()->GetAlarm(E1AlarmTypeLosCrcMframe, &item.p), S_OK);
    LONG seconds = 0;
    item->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 4);
    EObjectState state{};
    ASSERT_EQ(Statistic()->GetMemberState(CComBSTR(u"AlarmLosCrcMframe"), &state), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(state), NA) << "PCM30";
    // A dummy that is not null and is never dereferenced: it shows that the refused call sets its
    // output to null.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    // 7 is one past the last alarm type, E1AlarmTypeTs16Ais at 6.
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EE1AlarmType>(7), &none), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(none, nullptr);
}

// The second receiver.
class E1SecondRx : public TestAppE1RxHost {
public:
    E1SecondRx() : TestAppE1RxHost(ApfIdentifier("E1OhRx2", 3, 1)) {}
};
using E1SecondRxTest = E1RxFixture<E1SecondRx>;

TEST_F(E1SecondRxTest, ItIsSupportedOnlyInDualReceiveModeAndAtOnce) {
    JoinAndMount();
    // Reads the states afresh at each call: the configuration, the statistics, then the four error
    // performance records, six in all.
    auto states = [&] {
        std::vector<std::uint32_t> all{host.GetConfiguration().GetState(), host.GetStatistic().GetState()};
        for (DbObject* record : EpmsRecordsOf(host.Records())) all.push_back(record->GetState());
        return all;
    };
    // The host stays mounted through the mode changes, so the new states must come from the
    // notification alone.
    for (std::uint8_t mode : {TestModeCoupled, TestModeThroughMode}) {
        TestParameters().SetTestMode(mode);
        TestParameters().Notify(nullptr, 0x02);
        EXPECT_EQ(states(), std::vector<std::uint32_t>(6, U)) << mode;
    }
    TestParameters().SetTestMode(TestModeDualRx);
    TestParameters().Notify(nullptr, 0x02);
    EXPECT_EQ(states(), (std::vector<std::uint32_t>{ED, PE, PE, PE, PE, PE}));
}

// The counterpart of the test above: the layer description is the same and only the identifier
// differs, so here the mode must change nothing.
TEST_F(E1RxTest, TheFirstReceiverDoesNotDependOnTheTestMode) {
    JoinAndMount();
    for (std::uint8_t mode : {TestModeCoupled, TestModeDualRx}) {
        TestParameters().SetTestMode(mode);
        TestParameters().Notify(nullptr, 0x02);
        EXPECT_EQ(host.GetConfiguration().GetState(), ED) << mode;
        EXPECT_EQ(host.GetStatistic().GetState(), PE) << mode;
    }
}

// The transmitter with both receivers, as the test tree couples them.
class E1CoupledTest : public E1RxTest {
protected:
    // Both receivers are given the same transmitter and differ in their coupled flag, so the flag
    // alone decides who follows. Take comes last, to keep what the setup sent out of the test's
    // count.
    E1CoupledTest() {
        pdh_testing::Build(tx, application, owner);
        pdh_testing::Build(rx2, application, owner);
        JoinAndMount();
        tx.JoinTestStructure(&handler);
        tx.Mount(kTxPath, 0);
        rx2.JoinTestStructure(&handler);
        rx2.Mount(kPath + "Rx2/", 0);
        host.GetAppParam()->SetCoupled(true);
        rx2.GetAppParam()->SetCoupled(false);
        host.SetCoupledApplication(&tx);
        rx2.SetCoupledApplication(&tx);
        application.platform.Take();
    }
    // The receivers hold the transmitter's address, and host, a member of the base, outlives tx.
    // Both therefore let go of it before tx is released.
    ~E1CoupledTest() override {
        host.ClearCoupledApplication();
        rx2.ClearCoupledApplication();
        pdh_testing::Release(rx2);
        pdh_testing::Release(tx);
    }
    void SetTxFraming(EE1Framing framing) {
        ASSERT_EQ(Lookup<IE1ConfigurationTx>("Configuration", kTxPath)->put_Framing(framing), S_OK);
    }
    static std::uint8_t FramingOf(DbObject& configuration) { return Member<std::uint8_t>(configuration, "Framing").GetValue(); }

    // The transmitter has its own path, so the key "Configuration" finds its object there and not
    // the receiver's.
    static inline const std::string kTxPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/E1/";
    TestAppE1TxHost tx;
    E1SecondRx rx2;
};

// The three hosts start at PCM30, so the first change must be to another framing to be seen. Once
// the flag is cleared, PCM31 on the transmitter leaves the receiver at PCM30 CRC-4: uncoupling
// keeps the last framing and does not restore an older one.
TEST_F(E1CoupledTest, OnlyTheCoupledReceiverFollowsTheTransmitterAndIsSentOnce) {
    SetTxFraming(E1FramingPcm30Crc4);
    EXPECT_EQ(FramingOf(host.GetConfiguration()), E1FramingPcm30Crc4);
    EXPECT_EQ(Sent("Configuration"), 1);
    EXPECT_EQ(FramingOf(rx2.GetConfiguration()), E1FramingPcm30) << "not coupled";
    host.GetAppParam()->SetCoupled(false);
    SetTxFraming(E1FramingPcm31);
    EXPECT_EQ(FramingOf(host.GetConfiguration()), E1FramingPcm30Crc4);
}

}  // namespace
