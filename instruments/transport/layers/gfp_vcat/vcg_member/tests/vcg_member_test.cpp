/*
 * Tests members from the client's side, through COM objects found by mount path, and checks the
 * records and the messages sent to the module. The transmit tests cover who owns the sequence
 * indicator: the group's table in the test tree, the member's own record outside it. They also
 * count what the group's apply and renumber send. The receive tests cover the two mounted keys and
 * the pending state of the statistics. Most of them first drain the message queue where they
 * count, so that set-up traffic stays out of the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/gfp_vcat/vcg/tests/vcg_fixture.h"

namespace {

using namespace vcg_testing;
using namespace state_codes;
// The first three codes have the top bit set and are failures. kNotForThis has it clear, so a
// client testing with SUCCEEDED sees success with a warning.
constexpr HRESULT kReadOnly = static_cast<HRESULT>(0xC0040403);
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0xC0040404);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0xC0040405);
constexpr HRESULT kNotForThis = 0x00040503;

struct Name {
    std::uint32_t mapping;
    int n;
    const char* text;
};

class VcgMemberNameTest : public ::testing::TestWithParam<Name> {};

TEST_P(VcgMemberNameTest, ThePositionOnTheLineByThePathsMapping) {
    const auto text = quor::transport::VcgMemberName(GetParam().mapping, GetParam().n);
    // A null text in the table stands for a mapping that gives no name.
    if (GetParam().text) EXPECT_EQ(text, std::string(GetParam().text));
    else EXPECT_FALSE(text.has_value());
}

// Positions count from 0, the printed parts from 1. For mapping 15, 14 is 4*3+2, so the last part
// is 3, and 4 is 1*4+0, which gives 2 and 1. Mapping 13 prints 0 as its last part. Mappings 25 and
// 26 divide by three only: 47 is 15*3+2, hence 16,3.
INSTANTIATE_TEST_SUITE_P(Mappings, VcgMemberNameTest,
                         ::testing::Values(Name{15, 14, " 1,2,1,3"}, Name{15, 0, " 1,1,1,1"}, Name{13, 21, " 1,2,4,0"},
                                           Name{15, 22, " 1,2,4,2"}, Name{25, 4, " 2,2"}, Name{25, 47, " 16,3"},
                                           Name{26, 9, " 4,1"}, Name{0, 5, nullptr}));

class VcgMemberTxTest : public VcgTest<TxSide> {
protected:
    CComPtr<IVcgMemberInjection> Of(Placed& placed) {
        return Find<IVcgMemberInjection>(placed.member->GetAppParam()->GetDataPath() + "VcatInjection");
    }
    LONG Sequence(Placed& placed) {
        // Neither an indicator nor the -1 that means no entry, so an output left unwritten shows.
        LONG value = -2;
        EXPECT_EQ(Of(placed)->get_SequenceIndicator(&value), S_OK);
        return value;
    }
    // The updates sent since the last call, of each member's record in turn.
    std::vector<int> Sent(std::initializer_list<Placed*> members) {
        // Taken once for all the members, so those to be compared must be named in the same call.
        const std::vector<std::string> messages = application.platform.Take();
        std::vector<int> counts;
        for (Placed* placed : members) {
            const std::string& name = placed->member->GetInjection().GetIdentifier().GetFullName();
            // An update is recognised by its beginning: "C8 " and then the record's full name in
            // hex.
            const std::string key = "C8 " + ModulePeer::ToHex(std::vector<std::uint8_t>(name.begin(), name.end()));
            counts.push_back(static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                                            [&](const std::string& m) { return m.rfind(key, 0) == 0; })));
        }
        return counts;
    }
};

TEST_F(VcgMemberTxTest, OutsideTheTestTreeTheMembersOwnIndicatorIsWritten) {
    Placed& a = Place("a");
    // Outside the test tree a put goes to the member's own record, not to the group's table.
    SetTestState(TestStateMonitoringStopped);
    application.platform.Take();
    EXPECT_EQ(Of(a)->put_SequenceIndicator(63), S_OK);
    EXPECT_EQ(Sent({&a}), std::vector<int>{1});
    EXPECT_EQ(Sequence(a), 63);
    // Writing the own SQ leaves the applied one alone until the group applies it.
    EXPECT_EQ(a.member->GetInjection().Applied().GetValue(), 0u);
    // 63 was the highest value accepted. 64 and -1 lie just outside the range at either end.
    EXPECT_EQ(Of(a)->put_SequenceIndicator(64), kInvalidValue);
    EXPECT_EQ(Of(a)->put_SequenceIndicator(-1), kInvalidValue);
    // Takes the member's editability away; the update lets its controller see that. 5 is in range,
    // so the refusal below comes from the state and not from the value.
    a.member->GetAppParam()->SetReserved(false);
    a.member->GetAppParam()->Update();
    EXPECT_EQ(Of(a)->put_SequenceIndicator(5), kReadOnly);
}

TEST_F(VcgMemberTxTest, InTheTestTreeTheGroupsTableIsWrittenAndTheMemberFollows) {
    Placed& a = Place("a");
    Placed& b = Place("b");
    EXPECT_EQ(Of(b)->put_SequenceIndicator(0), kInvalidValue) << "a's value";
    EXPECT_EQ(ErrorText(), "Invalid value");
    // No other member holds 5, so the table accepts it. The controller then copies it into the
    // applied and own SQ and marks it valid.
    EXPECT_EQ(Of(a)->put_SequenceIndicator(5), S_OK);
    EXPECT_EQ(Sequence(a), 5);
    DbVcgMemberInjection& injection = a.member->GetInjection();
    EXPECT_EQ(injection.Applied().GetValue(), 5u);
    EXPECT_TRUE(injection.Valid().GetValue());
    EXPECT_EQ(injection.Sequence().GetValue(), 5u);

    group.GetInjection().Table().Records();
    Remove(b);
    // Starts at 0 so that the -1 below must have been written by the call, which still succeeds
    // without an entry.
    LONG none = 0;
    ASSERT_EQ(Of(b)->get_SequenceIndicator(&none), S_OK);
    EXPECT_EQ(none, -1) << "no entry";
}

TEST_F(VcgMemberTxTest, BeforeTheFirstJoinARefusedValueIsAWarning) {
    Placed& a = Make("a");
    a.member->LeaveTestStructure();
    // Mounted without ever joining, so its record has no test state. The number 135 follows 117 +
    // 2n for n = 9.
    TestAppVcgMemberTxHost fresh(ApfIdentifier("VcgMemberTx_9", 135), &group);
    Build(fresh);
    fresh.GetAppParam()->SetDataPath("f");
    fresh.Mount("f", 0);
    Add(a);
    CComPtr<IVcgMemberInjection> member = Find<IVcgMemberInjection>("fVcatInjection");
    ASSERT_TRUE(member);
    // 70 is out of range, yet the answer is the warning and not kInvalidValue.
    EXPECT_EQ(member->put_SequenceIndicator(70), kNotForThis);
    // Taken down by hand, controllers first: their destructor still unregisters from the group's
    // record, and they refer to the member's own record, which goes last.
    fresh.DestroyControllers();
    fresh.DestroyComObjects();
    fresh.DestroyDbObjects();
}

TEST_F(VcgMemberTxTest, TheGroupsApplySendsAMemberOnlyWhenItChanged) {
    Placed& a = Place("a");
    Placed& b = Place("b");
    SetTestState(TestStateMonitoringStopped);
    // The applied SQ of a is already 0, so taking 0 again sends nothing. That of b moves to 7 and
    // is sent once.
    SetOwn(a, 0);
    SetOwn(b, 7);
    application.platform.Take();
    ASSERT_EQ(Apply(), S_OK);
    EXPECT_EQ(Sent({&a, &b}), (std::vector<int>{0, 1}));
    EXPECT_EQ(b.member->GetInjection().Applied().GetValue(), 7u);

    // Now a and b both claim 7, which makes the apply fail. The single message from a carries its
    // validity going from true to false.
    SetOwn(a, 7);
    application.platform.Take();
    EXPECT_NE(Apply(), S_OK);
    EXPECT_FALSE(a.member->GetInjection().Valid().GetValue());
    EXPECT_EQ(a.member->GetInjection().Applied().GetValue(), 0u) << "only the validity moves";
    EXPECT_EQ(Sent({&a}), std::vector<int>{1});
}

TEST_F(VcgMemberTxTest, TheGroupsRenumberSendsEveryEditableMemberOnce) {
    Placed& a = Place("a", 0);
    Placed& b = Place("b", 3);
    SetTestState(TestStateMonitoringStopped);
    application.platform.Take();
    ASSERT_EQ(Renumber(), S_OK);
    EXPECT_EQ(Sent({&a, &b}), (std::vector<int>{1, 1})) << "unchanged, sent all the same";

    // With b no longer editable, the second renumber sends a alone.
    b.member->GetAppParam()->SetReserved(false);
    b.member->GetAppParam()->Update();
    application.platform.Take();
    ASSERT_EQ(Renumber(), S_OK);
    EXPECT_EQ(Sent({&a, &b}), (std::vector<int>{1, 0})) << "not editable";
}

TEST_F(VcgMemberTxTest, TheKeyComesWithTheMountAndGoesWithTheLeave) {
    Placed& a = Place("a");
    EXPECT_TRUE(Of(a));
    CComPtr<IAlarmTypeList> types;
    ASSERT_EQ(Of(a)->GetAvailableAlarmTypes(&types.p), S_OK);
    LONG count = 0;
    types->get_Count(&count);
    // One for each entry of kAlarmTypes in the transmit host.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Of(a)->put_AlarmType(static_cast<EVcgMemberAlarmType>(3)), kInvalidArgument);
    EXPECT_EQ(ErrorText(), "Invalid value");
    // Not refused as 3 is: it reads back as VcgMemberAlarmTypeLom.
    EXPECT_EQ(Of(a)->put_AlarmType(static_cast<EVcgMemberAlarmType>(256)), S_OK);
    // Starts at another type, so that the expected one can only come from the call.
    EVcgMemberAlarmType type = VcgMemberAlarmTypeSqm;
    ASSERT_EQ(Of(a)->get_AlarmType(&type), S_OK);
    EXPECT_EQ(type, VcgMemberAlarmTypeLom);
    // Leaving unmounts the member first, so its key can no longer be found.
    a.member->LeaveTestStructure();
    EXPECT_FALSE(Of(a));
}

class VcgMemberRxTest : public VcgTest<RxSide> {};

TEST_F(VcgMemberRxTest, BothKeysComeWithTheMountAndAnUnknownAlarmIsRefused) {
    Place("a");
    EXPECT_TRUE(Find<IVcgMemberInjectionRx>("aVcatInjection"));
    CComPtr<IVcgMemberStatisticRx> statistic = Find<IVcgMemberStatisticRx>("aVcatStatistic");
    ASSERT_TRUE(statistic);
    LONG accepted = 0;
    ASSERT_EQ(statistic->get_AcceptedSequenceIndicator(&accepted), S_OK);
    // The default from the record's member table, as no statistics have been delivered yet.
    EXPECT_EQ(accepted, 1);
    CComPtr<IAlarm> alarm;
    EXPECT_EQ(statistic->GetAlarm(static_cast<EVcgMemberAlarmType>(9), &alarm.p), E_INVALIDARG);
    // The refused call must leave the pointer null, also because it is passed again below and
    // would otherwise lose a reference.
    EXPECT_FALSE(alarm);
    EXPECT_EQ(statistic->GetAlarm(VcgMemberAlarmTypeLom, &alarm.p), S_OK);
}

TEST_F(VcgMemberRxTest, WithValidStatisticsAHardwareLossOfAlignmentHoldsTheDelayPending) {
    Placed& a = Place("a");
    DbVcgMemberStatisticRx& statistic = a.member->GetStatistic();
    // The first delivery makes the statistics valid. Before that the controller holds nothing
    // pending.
    Deliver(statistic);
    ASSERT_EQ(statistic.GetState(), RO);
    EXPECT_EQ(State(statistic, "DifferentialDelay"), RO);
    Set(statistic, "AlarmLoaHardware", true);
    Deliver(statistic);
    EXPECT_EQ(State(statistic, "DifferentialDelay"), PE);
    EXPECT_EQ(State(statistic, "AcceptedSequenceIndicator"), PE);
    // Mfi is not among the two members the controller holds, so the alarm leaves it readable.
    EXPECT_EQ(State(statistic, "Mfi"), RO);
    Set(statistic, "AlarmLoaHardware", false);
    // A delivery with the flag cleared is enough to release the delay.
    Deliver(statistic);
    EXPECT_EQ(State(statistic, "DifferentialDelay"), RO);
}

}  // namespace
