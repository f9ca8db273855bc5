/*
 * Drives the E3 receiver through its COM interfaces and checks the effect in its records, or puts
 * results into the records and reads them back as a client would. E3RxTest covers the receiver
 * alone: its keys, what applies under a framing, alarm snapshots and the masked spare bit.
 * E3CoupledTest adds a transmitter under its own path, with the same application and handler, to
 * see how a framing passes between the two. The keys exist only once JoinAndMount has run, so the
 * tests call it before they use the interfaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "platform/win/debug_output.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using U32 = std::vector<std::uint32_t>;

const char* const kEpmsKeys[] = {
    "EpmsStatistic[@std='G826Ism'][@end='near']", "EpmsStatistic[@std='G826Ism'][@end='far']",
    "EpmsStatistic[@std='M2100Ism'][@end='near']", "EpmsStatistic[@std='M2100Ism'][@end='far']"};

class E3RxTest : public PdhComTest<TestAppE3RxHost> {
protected:
    // Looks the object up anew on every call, so an empty pointer means that the key is not
    // entered at that moment.
    CComPtr<IE3ConfigurationRx> Configuration() { return Lookup<IE3ConfigurationRx>("Configuration"); }
    CComPtr<IE3StatisticRx> Statistic() { return Lookup<IE3StatisticRx>("Statistic"); }
    U32 Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // Writes the alarm straight into the record, standing in for a result from the module. The one
    // value serves as both of the container's first two arguments.
    void SetAlarm(const char* member, std::uint8_t current, std::uint32_t seconds) {
        AlarmContainer alarm;
        alarm.Set(current, current, seconds);
        Member<AlarmContainer>(host.GetStatistic(), member).SetValue(alarm);
    }
};

TEST_F(E3RxTest, MountEntersTheLayersAndTheErrorPerformanceKeysAndUnmountRemovesThem) {
    EXPECT_FALSE(Statistic()) << "before any mount";
    JoinAndMount();
    EXPECT_TRUE(Configuration());
    EXPECT_TRUE(Statistic());
    for (const char* key : kEpmsKeys) EXPECT_TRUE(Lookup<IDispatch>(key)) << key;
    host.Unmount();
    EXPECT_EQ(host.GetDescription(), "INVALID");
    EXPECT_FALSE(Configuration());
    EXPECT_FALSE(Statistic());
    for (const char* key : kEpmsKeys) EXPECT_FALSE(Lookup<IDispatch>(key)) << key;
}

// Setting the framing is enough to re-evaluate both the states of the results and the list of
// valid triggers; no remount is needed.
TEST_F(E3RxTest, TheFramingDecidesWhichResultsApplyAndTheirTriggers) {
    JoinAndMount();
    DbE3StatisticRx& statistic = host.GetStatistic();
    struct Row {
        EE3Framing framing;
        std::uint32_t ais, others;
        U32 triggers;
    };
    // Framed comes twice, so the last row shows that results and triggers dropped by unframed come
    // back. In the trigger numbers the last digit is the type and the digit after F tells alarm
    // from error: 0xF1002 is LOF (alarm 2) and 0xF2000 is FAS (error 0).
    const Row rows[] = {{E3FramingFramed, PE, PE, {0xF1000, 0xF1001, 0xF1002, 0xF2000}},
                        {E3FramingUnframed, PE, NA, {0xF1000}},
                        {E3FramingFramed, PE, PE, {0xF1000, 0xF1001, 0xF1002, 0xF2000}}};
    for (const Row& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(State(statistic, "AlarmAis"), row.ais) << row.framing;
        for (const char* member : {"AlarmRai", "AlarmLof", "ErrorFas", "SpareBitG751"})
            EXPECT_EQ(State(statistic, member), row.others) << row.framing << member;
        EXPECT_EQ(State(statistic, "SpareBitG751Mask"), statistic.GetState()) << "the object's state";
        EXPECT_EQ(Triggers(), row.triggers) << row.framing;
    }
}

TEST_F(E3RxTest, ItsMembersComeInNameOrderAndItsSpareBitsStartAtZero) {
    JoinAndMount();
    EXPECT_EQ(MemberNames(Statistic()), (std::vector<std::string>{"AlarmAis", "AlarmLof", "AlarmRai", "ErrorFas", "SpareBitG751",
                                                   "SpareBitG751Mask", "SummaryAlarm", "SummaryAlarmHistory",
                                                   "ValidityFlag"}));
    // A fresh record holds 0 in both members; the default of 1 from the member table arrives only
    // with SetDefaults.
    DbE3StatisticRx fresh(DbObjectIdentifier("E3OhRx", "Statistic"));
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG751").GetValue(), 0);
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG751Mask").GetValue(), 0);
    fresh.SetDefaults();
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG751").GetValue(), 1);
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG751Mask").GetValue(), 1);
    CComVariant minimum, maximum;
    ASSERT_EQ(Statistic()->GetMemberMinValue(CComBSTR(u"SpareBitG751"), &minimum), S_OK);
    ASSERT_EQ(Statistic()->GetMemberMaxValue(CComBSTR(u"SpareBitG751"), &maximum), S_OK);
    EXPECT_EQ(minimum.vt, VT_I4);
    EXPECT_EQ(maximum.lVal, 1);
    // An alarm has no range, so its maximum comes back as VT_ERROR although the call itself
    // succeeds.
    ASSERT_EQ(Statistic()->GetMemberMaxValue(CComBSTR(u"AlarmAis"), &maximum), S_OK);
    EXPECT_EQ(maximum.vt, VT_ERROR);
}

// GetAlarm returns a new object holding a copy of the alarm at that moment. The first keeps 3
// seconds after the record moves on to 9, and the second reads 9 even though LOF no longer applies
// when unframed.
TEST_F(E3RxTest, AlarmsAreSnapshotsThatAnswerEvenUnapplicableAndAnUnmappedTypeIsRefused) {
    JoinAndMount();
    SetAlarm("AlarmLof", 2, 3);
    CComPtr<IAlarm> first, second;
    ASSERT_EQ(Statistic()->GetAlarm(E3AlarmTypeLof, &first.p), S_OK);
    SetAlarm("AlarmLof", 1, 9);
    ASSERT_EQ(Configuration()->put_Framing(E3FramingUnframed), S_OK);
    ASSERT_EQ(State(host.GetStatistic(), "AlarmLof"), NA);
    ASSERT_EQ(Statistic()->GetAlarm(E3AlarmTypeLof, &second.p), S_OK);
    EXPECT_NE(first.p, second.p);
    LONG seconds = 0;
    first->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 3) << "kept its moment";
    second->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 9);

    // The pointer starts as a non-null dummy, so finding it null afterwards proves that a refused
    // call clears its output. Type 3 is one past the last alarm (LOF, 2), as error type 1 is one
    // past FAS (0).
    IAlarm* alarm = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EE3AlarmType>(3), &alarm), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(alarm, nullptr);
    IError* error = nullptr;
    EXPECT_EQ(Statistic()->GetError(static_cast<EE3ErrorType>(1), &error), kInvalidArgument);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(Statistic()->GetAlarm(E3AlarmTypeAis, nullptr), E_POINTER);
}

TEST_F(E3RxTest, TheReceivedSpareBitIsReadThroughTheMaskTheModuleSends) {
    JoinAndMount();
    DbE3StatisticRx& statistic = host.GetStatistic();
    // The received bit is 1 in both passes and the client reads bit AND mask: 1 with mask 1, and 0
    // with mask 0.
    const std::pair<std::uint8_t, LONG> masks[] = {{1, 1}, {0, 0}};
    for (const auto& [mask, read] : masks) {
        Member<std::uint8_t>(statistic, "SpareBitG751").Set(1);
        Member<std::uint8_t>(statistic, "SpareBitG751Mask").Set(mask);
        LONG value = -1;
        ASSERT_EQ(Statistic()->get_SpareBitG751(&value), S_OK);
        EXPECT_EQ(value, read);
        ASSERT_EQ(Statistic()->get_SpareBitG751Mask(&value), S_OK);
        EXPECT_EQ(value, mask) << "a mask of 0 from the module reads back 0";
    }
}

// The receiver coupled with its transmitter, as the test tree couples them.
class E3CoupledTest : public E3RxTest {
protected:
    // Both sides have a key called Configuration, so the transmitter is mounted under a separate
    // path. It joins the test structure before it is mounted.
    E3CoupledTest() {
        layer_testing::MakeLayer(tx, application, owner);
        JoinAndMount();
        tx.JoinTestStructure(&handler);
        tx.Mount(kTxPath, 0);
    }
    // The member tx is destroyed before the base fixture's host, so the receiver drops its link
    // first and is not left pointing at a dead transmitter. The transmitter then leaves the
    // structure before its controllers, COM objects and records are destroyed, in that order.
    ~E3CoupledTest() override {
        host.ClearCoupledApplication();
        tx.LeaveTestStructure();
        tx.DestroyControllers();
        tx.DestroyComObjects();
        tx.DestroyDbObjects();
    }
    // ASSERT_EQ returns from this helper only; a test that calls it carries on after a failed put.
    void SetTxFraming(EE3Framing framing) {
        ASSERT_EQ(Lookup<IE3ConfigurationTx>("Configuration", kTxPath)->put_Framing(framing), S_OK);
    }
    std::uint8_t RxFraming() { return Member<std::uint8_t>(host.GetConfiguration(), "Framing").GetValue(); }

    static inline const std::string kTxPath = "/Pirrow/Test[@id='1']/BNC[@id='1'][@dir='Tx']/E3/";
    TestAppE3TxHost tx;
};

// Each side is the other's twin here, so a copy that was echoed would show as more than one
// Configuration message.
TEST_F(E3CoupledTest, WhileCoupledTheTransmitFramingIsCopiedOnceAndNotEchoed) {
    host.GetAppParam()->SetCoupled(true);
    tx.GetAppParam()->SetCoupled(true);
    host.SetCoupledApplication(&tx);
    tx.SetCoupledApplication(&host);
    application.platform.Take();
    SetTxFraming(E3FramingUnframed);
    EXPECT_EQ(RxFraming(), 0);
    EXPECT_EQ(Sent("Configuration"), 1);

    // Clearing the receiver's flag stops the copy although the link to the twin is still set: the
    // transmitter goes to 1 and the receiver stays at 0.
    host.GetAppParam()->SetCoupled(false);
    SetTxFraming(E3FramingFramed);
    EXPECT_EQ(RxFraming(), 0) << "not coupled";
    // The fixture's destructor clears only the receiver's link, so the link set on the transmitter
    // in this test is cleared here.
    tx.ClearCoupledApplication();
}

// With an E2 child the receiver's valid set is {1}. The copy does not check that set, so it can
// bring in a 0, which stays until an evaluation with the test stopped replaces it.
TEST_F(E3CoupledTest, TheCopyTakesAFramingThisSideRefusesAndTheNextEvaluationMendsIt) {
    PdhChild e2(application, owner, 42);
    host.AddChildApplication(&e2);
    tx.GetAppParam()->SetCoupled(false);
    host.GetAppParam()->SetCoupled(true);
    host.SetCoupledApplication(&tx);
    TestInjection().RunningStatus().Set(true);
    TestInjection().Notify(nullptr, 0x02);
    host.GetConfiguration().SyncFromCoupled(tx.GetConfiguration());
    EXPECT_EQ(RxFraming(), 1) << "the twin is framed";
    // The twin's record is changed directly and the copy is then called by hand, which keeps the
    // step under test apart from the normal change path.
    Member<std::uint8_t>(tx.GetConfiguration(), "Framing").Set(0);
    application.platform.Take();
    host.GetConfiguration().SyncFromCoupled(tx.GetConfiguration());
    EXPECT_EQ(RxFraming(), 0) << "copied unchecked; kept while the test runs";
    EXPECT_EQ(Sent("Configuration"), 1);

    // Stopping the test triggers the evaluation: 0 is not in {1}, so the framing becomes 1 and one
    // more message goes out.
    TestInjection().RunningStatus().Set(false);
    TestInjection().Notify(nullptr, 0x02);
    EXPECT_EQ(RxFraming(), 1) << "the smallest valid framing";
    EXPECT_EQ(Sent("Configuration"), 1);
    host.RemoveChildApplication(&e2);
}

TEST_F(E3CoupledTest, ATwinWithoutAConfigurationLeavesTheCopyStopped) {
    host.GetAppParam()->SetCoupled(true);
    // This twin is never joined or mounted, so it has no configuration to copy from. The trace is
    // cleared just before linking, so that only lines from this coupling are searched.
    TestAppE3RxHost other(ApfIdentifier("E3OhRx", 10));
    quor::win::clear_trace();
    host.SetCoupledApplication(&other);
    for (const std::string& line : quor::win::trace_lines())
        EXPECT_EQ(line.find("no coupled object"), std::string::npos) << "never started";
    // The receiver is linked to the other host, not to tx, and stays at its default of 1.
    SetTxFraming(E3FramingUnframed);
    EXPECT_EQ(RxFraming(), 1);
}

}  // namespace
