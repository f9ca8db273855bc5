// The E4 layer is the E3's rows with its own data: the E3 child, the
// three-bit G.751 spare group, SDT layer 16, EPMS kind 5; what the family
// already proves for E3 is checked here in short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using V = std::vector<LONG>;
using U32 = std::vector<std::uint32_t>;

// Runs the transmitter with a client's view of it. Lookups find the mounted objects, so each test
// calls JoinAndMount before its first one.
class E4TxTest : public PdhComTest<TestAppE4TxHost> {
protected:
    // As the test tree places an E4 (44) of an E-carrier standard (6).
    void JoinAndMount() { SectionComTest::JoinAndMount(44, 6); }
    CComPtr<IE4ConfigurationTx> Configuration() { return Lookup<IE4ConfigurationTx>("Configuration"); }
    CComPtr<IE4Injection> Injection() { return Lookup<IE4Injection>("Injection"); }
    // Reads the framing through the client's getter, not from the record. EXPECT is used because
    // gtest's fatal assertions cannot stand in a function that returns a value; after a failed
    // read the result may just be the initial 0, which equals Unframed.
    LONG Framing() {
        EE4Framing framing{};
        EXPECT_EQ(Configuration()->get_Framing(&framing), S_OK);
        return framing;
    }
};

// The child carried narrows the framings on offer, and its removal widens them again without
// undoing the framing it forced.
TEST_F(E4TxTest, AnE3ChildAllowsOnlyFramedAndAPatternChildBoth) {
    EXPECT_TRUE(host.GetConfiguration()
                    .Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kE4ConfigurationMembers, "Framing"))
                    .GetValidValues()
                    .empty())
        << "filled by the controller";
    JoinAndMount();
    EXPECT_FALSE(Lookup<IDispatch>("Statistic")) << "a transmitter has no statistics key";
    EXPECT_EQ(FramingsOf(Configuration().p), (V{0, 1}));
    EXPECT_EQ(Framing(), E4FramingFramed);
    // 43 an E3, 100 a bulk-filled pattern.
    const struct {
        std::uint8_t mapping;
        V framings;
        LONG framing;
        int sent;
    } children[] = {{43, {1}, E4FramingFramed, 1}, {100, {0, 1}, E4FramingUnframed, 0}};
    // Mapping 43 leaves only {1}, so the stored 0 is no longer valid, the framing moves to 1 and
    // one configuration is sent. Mapping 100 leaves {0, 1}, so 0 stays and nothing is sent.
    for (const auto& child : children) {
        // Each pass must start Unframed, since the E3 pass ends with Framed kept.
        ASSERT_EQ(Configuration()->put_Framing(E4FramingUnframed), S_OK);
        // Discards what has been sent so far, so that the count below covers only the child's
        // arrival.
        application.platform.Take();
        PdhChild carried(application, owner, child.mapping);
        host.AddChildApplication(&carried);
        EXPECT_EQ(FramingsOf(Configuration().p), child.framings) << int(child.mapping);
        EXPECT_EQ(Framing(), child.framing) << int(child.mapping);
        EXPECT_EQ(Sent("Configuration"), child.sent) << int(child.mapping);
        // The child lives for one pass only, so it has to leave the host before it is destroyed.
        host.RemoveChildApplication(&carried);
        EXPECT_EQ(FramingsOf(Configuration().p), (V{0, 1}));
        EXPECT_EQ(Framing(), child.framing) << "kept";
    }
}

TEST_F(E4TxTest, AFramingIsTakenByItsLowByteAndOutsideTheSetRefused) {
    JoinAndMount();
    // 256 is 0x100 and 257 is 0x101, so their low bytes are 0 and 1. Both are accepted although
    // neither is an enumerator.
    const std::pair<LONG, LONG> puts[] = {{256, 0}, {257, 1}};
    for (const auto& [put, read] : puts) {
        ASSERT_EQ(Configuration()->put_Framing(static_cast<EE4Framing>(put)), S_OK) << put;
        EXPECT_EQ(Framing(), read) << put;
    }
    // The low byte of 2 is still 2, which is not in {0, 1}. The refusal leaves the 1 stored by the
    // last accepted put.
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EE4Framing>(2)), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(Framing(), 1);
}

// Checks the fixed limits first, then what each framing offers, and last what happens to a chosen
// type that a new framing no longer offers.
TEST_F(E4TxTest, TheFramingDecidesTheTypesTheRateAndTheSpareBits) {
    JoinAndMount();
    CComPtr<IE4Injection> injection = Injection();
    CComVariant minimum, maximum;
    ASSERT_EQ(injection->GetMemberMinValue(CComBSTR(u"AutomatedErrorRate"), &minimum), S_OK);
    ASSERT_EQ(injection->GetMemberMaxValue(CComBSTR(u"AutomatedErrorRate"), &maximum), S_OK);
    EXPECT_DOUBLE_EQ(minimum.dblVal, 1e-9);
    EXPECT_DOUBLE_EQ(maximum.dblVal, 0.01);
    ASSERT_EQ(injection->GetMemberMaxValue(CComBSTR(u"SpareBitG751"), &maximum), S_OK);
    // Three bits hold at most binary 111, which is 7.
    EXPECT_EQ(maximum.lVal, 7);
    const struct {
        EE4Framing framing;
        V alarms, errors;
        std::uint32_t spare;
    } rows[] = {{E4FramingFramed, {0, 1, 2}, {0}, ED}, {E4FramingUnframed, {0}, {}, NA}};
    // Framed offers alarms 0 to 2 and error 0. Unframed leaves AIS as the only alarm and no error
    // in either mode, and the spare bits stop being applicable.
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(AlarmTypesOf(injection.p), row.alarms) << row.framing;
        for (EErrorGenerationMode mode : {ErrorGenerationModeManual, ErrorGenerationModeAutomated})
            EXPECT_EQ(ErrorTypesOf(injection.p, mode), row.errors) << row.framing;
        EXPECT_EQ(State(host.GetInjection(), "SpareBitG751"), row.spare) << row.framing;
        // Not applicable in both rows: the only error type when Framed is FAS, which the injection
        // rows list as not continuous, and Unframed has no error type.
        EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA) << row.framing;
    }
    // The loop ended Unframed, where RAI is not on offer, so Framed has to come back before RAI
    // can be chosen.
    ASSERT_EQ(Configuration()->put_Framing(E4FramingFramed), S_OK);
    ASSERT_EQ(injection->put_AlarmType(E4AlarmTypeRai), S_OK);
    application.platform.Take();
    ASSERT_EQ(Configuration()->put_Framing(E4FramingUnframed), S_OK);
    EE4AlarmType alarm{};
    ASSERT_EQ(injection->get_AlarmType(&alarm), S_OK);
    // RAI is 1 and the Unframed set is {0}, so the selection falls back to AIS and the injection
    // is sent once.
    EXPECT_EQ(alarm, E4AlarmTypeAis);
    EXPECT_EQ(Sent("Injection"), 1);
    EXPECT_EQ(injection->put_AlarmType(E4AlarmTypeRai), kInvalidArgument);
}

TEST_F(E4TxTest, TheSpareBitsRunFrom0To7AndAreKeptWhileUnframed) {
    JoinAndMount();
    CComPtr<IE4Injection> injection = Injection();
    LONG value = -1;
    ASSERT_EQ(injection->get_SpareBitG751(&value), S_OK);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(injection->get_SpareBitG751Mask(&value), S_OK);
    EXPECT_EQ(value, 7);
    // The nearest values outside the range on either side: 8 is binary 1000 and needs a fourth
    // bit.
    for (LONG bad : {8, -1}) {
        EXPECT_EQ(injection->put_SpareBitG751(bad), kInvalidArgument) << bad;
        EXPECT_EQ(Error(), "Invalid spare bit");
    }
    // Both ends of the range are tried, and 6 comes last because it differs from the default 7, so
    // the reads that follow show a value that was really stored.
    for (LONG good : {0, 7, 6}) ASSERT_EQ(injection->put_SpareBitG751(good), S_OK) << good;
    ASSERT_EQ(injection->get_SpareBitG751(&value), S_OK);
    EXPECT_EQ(value, 6);
    ASSERT_EQ(Configuration()->put_Framing(E4FramingUnframed), S_OK);
    // 3 lies within the range, so this refusal comes from the framing and not from the value.
    EXPECT_EQ(injection->put_SpareBitG751(3), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    ASSERT_EQ(injection->get_SpareBitG751(&value), S_OK);
    EXPECT_EQ(value, 6) << "the stored value stays";
    EXPECT_EQ(injection->put_AutomatedErrorContinuousModeStatus(VARIANT_TRUE), kReadOnly);
    EE4ErrorType type{};
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    // Starts as a non-null marker, so that the null check below proves the failing call cleared
    // it. The marker points at nothing and must not be used or released.
    IErrorTypeList* list = reinterpret_cast<IErrorTypeList*>(1);
    EXPECT_EQ(injection->GetAvailableErrorTypes(static_cast<EErrorGenerationMode>(-1), &list), kInvalidArgument);
    EXPECT_EQ(list, nullptr);
}

// The receiver's counterpart of the transmit fixture, joined with the same mapping and standard.
class E4RxTest : public PdhComTest<TestAppE4RxHost> {
protected:
    void JoinAndMount() { SectionComTest::JoinAndMount(44, 6); }
    CComPtr<IE4ConfigurationRx> Configuration() { return Lookup<IE4ConfigurationRx>("Configuration"); }
    CComPtr<IE4StatisticRx> Statistic() { return Lookup<IE4StatisticRx>("Statistic"); }
    // Copies the triggers now on offer out of the record, so that a test can compare them with a
    // plain list. Call it again after each change of framing.
    U32 Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
};

// AIS applies in both framings; the other alarms, the FAS error and the spare bits need Framed,
// and the triggers on offer shrink along with them.
TEST_F(E4RxTest, TheFramingDecidesWhichResultsApplyAndTheirTriggersOnLayer16) {
    JoinAndMount();
    EXPECT_FALSE(Lookup<IDispatch>("Injection"));
    EXPECT_TRUE(Lookup<IDispatch>("EpmsStatistic[@std='M2100Ism'][@end='near']"));
    DbE4StatisticRx& statistic = host.GetStatistic();
    const struct {
        EE4Framing framing;
        std::uint32_t others;
        // The bits from 16 up hold 0x10, which is layer 16. Framed offers four triggers; Unframed
        // keeps only 0x101000, as AIS is then the only alarm or error that applies.
        U32 triggers;
    } rows[] = {{E4FramingFramed, PE, {0x101000, 0x101001, 0x101002, 0x102000}}, {E4FramingUnframed, NA, {0x101000}}};
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(State(statistic, "AlarmAis"), PE) << row.framing;
        for (const char* member : {"AlarmRai", "AlarmLof", "ErrorFas", "SpareBitG751"})
            EXPECT_EQ(State(statistic, member), row.others) << row.framing << member;
        EXPECT_EQ(Triggers(), row.triggers) << row.framing;
    }
    // A non-null marker again: type 3 is one past the last alarm type, and the failing call must
    // clear the pointer.
    IAlarm* alarm = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EE4AlarmType>(3), &alarm), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(alarm, nullptr);
}

// Members take the record's state at each evaluation, so with the test
// running the applicable ones come back read-only, not pending.
TEST_F(E4RxTest, BackToFramedWhileTheTestRunsTheResultsAreReadOnly) {
    JoinAndMount();
    ASSERT_EQ(Configuration()->put_Framing(E4FramingUnframed), S_OK);
    // Running, with results the module has marked valid.
    SetRunning(true);
    Member<bool>(host.GetStatistic(), "ValidityFlag").Set(true);
    host.GetStatistic().Notify(nullptr, 0x01);
    DbE4StatisticRx& statistic = host.GetStatistic();
    // The checks below mean something only if the record itself is read-only by now, so the test
    // stops here otherwise.
    ASSERT_EQ(statistic.GetState(), RO);
    EXPECT_EQ(State(statistic, "AlarmRai"), NA);
    // Changes the framing on the record and announces it with Update, without going through the
    // client's put.
    Member<std::uint8_t>(host.GetConfiguration(), "Framing").SetValue(1);
    host.GetConfiguration().Update();
    for (const char* member : {"AlarmRai", "AlarmLof", "ErrorFas", "SpareBitG751"})
        EXPECT_EQ(State(statistic, member), RO) << member;
    EXPECT_EQ(Triggers().size(), 4u);
}

// A new record holds 0 in its spare bits, and mounting sets bits and mask to 7. A client then
// reads the bits with the mask applied.
TEST_F(E4RxTest, TheReceivedSpareBitsReadThroughTheirMaskAndMountSetsBoth7) {
    DbE4StatisticRx fresh(DbObjectIdentifier("E4OhRx", "Statistic"));
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG751").GetValue(), 0) << "until the defaults";
    JoinAndMount();
    DbE4StatisticRx& statistic = host.GetStatistic();
    EXPECT_EQ(Member<std::uint8_t>(statistic, "SpareBitG751").GetValue(), 7);
    EXPECT_EQ(Member<std::uint8_t>(statistic, "SpareBitG751Mask").GetValue(), 7);
    CComVariant minimum, maximum;
    ASSERT_EQ(Statistic()->GetMemberMinValue(CComBSTR(u"SpareBitG751Mask"), &minimum), S_OK);
    ASSERT_EQ(Statistic()->GetMemberMaxValue(CComBSTR(u"SpareBitG751Mask"), &maximum), S_OK);
    EXPECT_EQ(minimum.lVal, 0);
    EXPECT_EQ(maximum.lVal, 7);
    // 5 is binary 101 and the mask 3 is 011, so the client reads 001, which is 1. The mask itself
    // still reads as 3.
    Member<std::uint8_t>(statistic, "SpareBitG751").Set(5);
    Member<std::uint8_t>(statistic, "SpareBitG751Mask").Set(3);
    LONG value = -1;
    ASSERT_EQ(Statistic()->get_SpareBitG751(&value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(Statistic()->get_SpareBitG751Mask(&value), S_OK);
    EXPECT_EQ(value, 3);
}

// The receiver coupled with its transmitter both ways, as the test tree couples them.
class E4CoupledTest : public E4RxTest {
protected:
    // Mounts the receiver first, then starts the transmitter under its own path. Both sides are
    // marked coupled and each is given the other, because the tests change the framing from either
    // side.
    E4CoupledTest() {
        JoinAndMount();
        StartTwin(tx, kTxPath);
        for (ApfTestApplication* side : {static_cast<ApfTestApplication*>(&host), static_cast<ApfTestApplication*>(&tx)})
            side->GetAppParam()->SetCoupled(true);
        host.SetCoupledApplication(&tx);
        tx.SetCoupledApplication(&host);
    }
    // The transmitter is a member of this class and is destroyed before the inherited receiver, so
    // both links are cut before it is stopped and goes away.
    ~E4CoupledTest() override {
        host.ClearCoupledApplication();
        tx.ClearCoupledApplication();
        StopTwin(tx);
    }
    // Needs the path, because a lookup without one finds the receiver's configuration.
    CComPtr<IE4ConfigurationTx> TxConfiguration() { return Lookup<IE4ConfigurationTx>("Configuration", kTxPath); }
    // Both of these read the number stored in the record, 0 for Unframed and 1 for Framed, not a
    // client's answer.
    std::uint8_t RxFraming() { return Member<std::uint8_t>(host.GetConfiguration(), "Framing").GetValue(); }
    std::uint8_t TxFraming() { return Member<std::uint8_t>(tx.GetConfiguration(), "Framing").GetValue(); }

    static inline const std::string kTxPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/Au4/E4/";
    TestAppE4TxHost tx;
};

// The second put moves both sides from the 0 left by the first to 1, so each direction is proved
// by a value that had to change.
TEST_F(E4CoupledTest, EitherSidesFramingIsTakenByTheOther) {
    ASSERT_EQ(TxConfiguration()->put_Framing(E4FramingUnframed), S_OK);
    EXPECT_EQ(RxFraming(), 0);
    ASSERT_EQ(Configuration()->put_Framing(E4FramingFramed), S_OK);
    EXPECT_EQ(TxFraming(), 1);
}

// Starting from Unframed makes the child force a change, which then has to reach the receiver. The
// receiver follows the value only, and its own valid set stays {0, 1}.
TEST_F(E4CoupledTest, AnE3ChildMovesAnUnframedTransmitterToFramedAndTheReceiverFollows) {
    ASSERT_EQ(TxConfiguration()->put_Framing(E4FramingUnframed), S_OK);
    ASSERT_EQ(RxFraming(), 0);
    PdhChild e3(application, owner, 43);
    tx.AddChildApplication(&e3);
    EXPECT_EQ(TxFraming(), 1);
    EXPECT_EQ(RxFraming(), 1);
    EXPECT_EQ(FramingsOf(TxConfiguration().p), (V{1}));
    EXPECT_EQ(FramingsOf(Configuration().p), (V{0, 1})) << "the child is the transmitter's";
    // The child is local to the test while the transmitter outlives it, so it must be taken out
    // first.
    tx.RemoveChildApplication(&e3);
}

}  // namespace
