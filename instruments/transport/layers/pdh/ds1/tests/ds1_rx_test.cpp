/*
 * Checks the DS1 receivers through their COM objects and directly on their records. A test mounts
 * the host, changes the framing, a record or the test mode, and then reads back member states,
 * service-disruption triggers or items. One fixture serves both receivers, since only their
 * identifiers differ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using U32 = std::vector<std::uint32_t>;

// The base class depends on Host, so inherited names need a using declaration or this-> to be
// found, and Lookup needs the template keyword as well.
template <class Host>
class Ds1RxFixture : public PdhComTest<Host> {
protected:
    using PdhComTest<Host>::host;

    // Looks the object up anew on each call and gives null if none is entered, so the tests mount
    // the host first.
    CComPtr<IDs1ConfigurationRx> Configuration() { return this->template Lookup<IDs1ConfigurationRx>("Configuration"); }
    CComPtr<IDs1StatisticRx> Statistic() { return this->template Lookup<IDs1StatisticRx>("Statistic"); }
    U32 Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // Follows the order of kDs1StatisticRxMembers, which the expected rows below must match column
    // by column.
    std::vector<std::uint32_t> States() {
        std::vector<std::uint32_t> states;
        for (const LayerMember& row : kDs1StatisticRxMembers) states.push_back(this->State(host.GetStatistic(), row.name));
        return states;
    }
};
using Ds1RxTest = Ds1RxFixture<TestAppDs1RxHost>;

// ESF comes first and last, so results withdrawn under SF and unframed also have to return. The
// last digit of a trigger is the type's value: 0x91002 goes with OOF, alarm type 2, and 0x92001
// with CRC-6, error type 1.
TEST_F(Ds1RxTest, TheFramingDecidesTheResultsAndTheirTriggersWhileReadOnly) {
    JoinAndMount();
    DbDs1StatisticRx& statistic = host.GetStatistic();
    // The statistic is expected to be RO in each row below; the dual-receive test leaves this flag
    // alone and sees PE.
    Member<bool>(statistic, "ValidityFlag").Set(true);
    statistic.Notify(nullptr, 0x01);
    // AIS, RAI, OOF, F-bit, CRC-6.
    const struct {
        EDs1Framing framing;
        std::vector<std::uint32_t> states;
        U32 triggers;
    } rows[] = {{Ds1FramingEsf, {RO, RO, RO, RO, RO}, {0x91000, 0x91001, 0x91002, 0x92000, 0x92001}},
                {Ds1FramingSf, {RO, RO, RO, RO, NA}, {0x91000, 0x91001, 0x91002, 0x92000}},
                {Ds1FramingUnframed, {RO, NA, NA, NA, NA}, {0x91000}},
                {Ds1FramingEsf, {RO, RO, RO, RO, RO}, {0x91000, 0x91001, 0x91002, 0x92000, 0x92001}}};
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(statistic.GetState(), RO);
        EXPECT_EQ(States(), row.states) << row.framing;
        EXPECT_EQ(Triggers(), row.triggers) << row.framing;
    }
    // The names come in alphabetical order, not the record's, which has RAI before OOF.
    EXPECT_EQ(MemberNames(Statistic()),
              (std::vector<std::string>{"AlarmAis", "AlarmOof", "AlarmRai", "ErrorCrc6", "ErrorFBit", "SummaryAlarm",
                                        "SummaryAlarmHistory", "ValidityFlag"}));
}

TEST_F(Ds1RxTest, SnapshotsKeepTheirMomentAndAnUnmappedTypeMakesNoItem) {
    JoinAndMount();
    AlarmContainer oof;
    oof.Set(2, 2, 6);
    Member<AlarmContainer>(host.GetStatistic(), "AlarmOof").SetValue(oof);
    CComPtr<IAlarm> item;
    ASSERT_EQ(Statistic()->GetAlarm(Ds1AlarmTypeOof, &item.p), S_OK);
    // The record moves on to 9 seconds after the item was taken at 6, so reading 6 shows that the
    // item doesn't follow the record.
    oof.Set(1, 2, 9);
    Member<AlarmContainer>(host.GetStatistic(), "AlarmOof").SetValue(oof);
    LONG seconds = 0;
    item->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 6);
    // Starts from a non-null value so that the last check can tell that the refused call cleared
    // the pointer. The type asked for, 2, is one past CRC-6.
    IError* error = reinterpret_cast<IError*>(1);
    EXPECT_EQ(Statistic()->GetError(static_cast<EDs1ErrorType>(2), &error), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(error, nullptr);
}

class Ds1SecondRx : public TestAppDs1RxHost {
public:
    Ds1SecondRx() : TestAppDs1RxHost(ApfIdentifier("Ds1OhRx2", 8, 1)) {}
};
using Ds1SecondRxTest = Ds1RxFixture<Ds1SecondRx>;

// Dual receive stands between two modes without support, so the states must both appear and go
// away again.
TEST_F(Ds1SecondRxTest, ItIsSupportedOnlyInDualReceiveMode) {
    JoinAndMount();
    const struct {
        std::uint8_t mode;
        std::uint32_t configuration, statistic;
    } rows[] = {{TestModeCoupled, U, U}, {TestModeDualRx, ED, PE}, {TestModeThroughMode, U, U}};
    for (const auto& row : rows) {
        // The mode is stored first and then announced with Notify; the states are read only after
        // that.
        TestParameters().SetTestMode(row.mode);
        TestParameters().Notify(nullptr, 0x02);
        EXPECT_EQ(host.GetConfiguration().GetState(), row.configuration) << int(row.mode);
        EXPECT_EQ(host.GetStatistic().GetState(), row.statistic) << int(row.mode);
        // The error performance records are expected to share the statistic's state in each mode.
        for (DbObject* record : EpmsRecordsOf(host.Records()))
            EXPECT_EQ(record->GetState(), row.statistic) << int(row.mode);
    }
}

}  // namespace
