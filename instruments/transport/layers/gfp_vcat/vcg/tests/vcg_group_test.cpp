/*
 * Drives the VCG group layer from both ends: through the COM interfaces a client finds by path,
 * and through the records and the table behind them. A test places members with the fixture,
 * changes a setting or runs an action, then reads the outcome back, often on both sides. The
 * transmit tests cover membership, designation and signal labels, and the receive tests cover
 * alarms, delays and the reference member. The typed tests run the sequence indicator rules once
 * for each direction. There a member's own value (SetOwn) and the one in the group's table
 * (Recorded) stay apart until an apply succeeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/gfp_vcat/vcg/tests/vcg_fixture.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/tests/temp_root.h"

namespace {

using namespace vcg_testing;
using namespace state_codes;
using quor::win::testing::wait_until;
using Names = std::vector<std::string>;
constexpr HRESULT kReadOnly = static_cast<HRESULT>(0xC0040403);
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0xC0040404);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0xC0040405);
// Unlike the three codes above, this one has the top bit clear, so SUCCEEDED holds for it: a group
// without a designation answers with a warning and not with a failure.
constexpr HRESULT kNotForThis = 0x00040503;

// ---- membership and configuration (transmit side) ----

class VcgTxTest : public VcgTest<TxSide> {
protected:
    CComPtr<IVcgConfigurationTx> Configuration() { return Find<IVcgConfigurationTx>(kGroupPath + "Configuration"); }
    // Asks the COM interface and not the record, so that a test can compare the client's view with
    // GetMemberList, the list the processor keeps.
    Names Members() {
        CComPtr<IVcgMemberList> list;
        EXPECT_EQ(Configuration()->GetMembers(&list.p), S_OK);
        return NamesOf(list.p);
    }
};

TEST_F(VcgTxTest, TheMemberListIsInKeyOrderWhileTheNamesKeepTheOrderOfAdding) {
    EXPECT_TRUE(group.GetMemberList().GetList().empty());
    // The member list comes first among the report objects because CreateDbObjects adds it before
    // it calls the base class.
    EXPECT_EQ(group.GetReportObjects().front(), &group.GetMemberList());
    Placed& b = Place("b");
    Place("a");
    Place("c");
    EXPECT_EQ(Members(), (Names{"a", "b", "c"}));
    EXPECT_EQ(group.GetMemberList().GetList(), (Names{"a", "b", "c"}));
    // b was placed first and so is VcgMemberTx_1, a is _2 and c is _3; in key order the names
    // would read _2, _1, _3.
    EXPECT_EQ(group.GetGroup().GetVcgMemberAppId(), (Names{"VcgMemberTx_1", "VcgMemberTx_2", "VcgMemberTx_3"}));

    Add(b);  // a present key: both maps and the list stay, the name comes again
    EXPECT_EQ(group.GetGroup().GetMemberCount(), 3u);
    EXPECT_EQ(group.GetMemberList().GetList(), (Names{"a", "b", "c"}));
    EXPECT_EQ(group.GetGroup().GetVcgMemberAppId().size(), 4u);
    Remove(b);
    EXPECT_EQ(group.GetMemberList().GetList(), (Names{"a", "c"}));
    // The second Add left VcgMemberTx_1 in the names twice. One Remove takes both entries out, so
    // four names become two.
    EXPECT_EQ(group.GetGroup().GetVcgMemberAppId(), (Names{"VcgMemberTx_2", "VcgMemberTx_3"}));
}

// One row: how many members of which member type are placed, then the group type and the
// designation expected. A null text stands for the warning together with a null BSTR.
struct Designation {
    int members;
    std::uint32_t type;
    LONG group_type;
    const char* text;
};

class VcgDesignationTest : public VcgTxTest, public ::testing::WithParamInterface<Designation> {};

TEST_P(VcgDesignationTest, TheGroupTypeAndSizeFollowTheMembersWhileVisible) {
    const Designation& row = GetParam();
    // Counting from 100 keeps the names at three digits, so that even for 21 members the key
    // order, m100 to m120, is the order of adding.
    for (int i = 0; i < row.members; ++i) Place("m" + std::to_string(100 + i), i, row.type);
    EVcgMemberType type{};
    LONG size = -1;
    ASSERT_EQ(Configuration()->get_GroupType(&type), S_OK);
    ASSERT_EQ(Configuration()->get_GroupSize(&size), S_OK);
    EXPECT_EQ(type, row.group_type);
    EXPECT_EQ(size, row.members);
    // The stale string proves that the getter writes the out text even when it has no designation.
    // The getter overwrites the pointer without freeing it, so the string is kept in before and
    // released at the end.
    BSTR text = SysAllocString(u"stale");
    BSTR before = text;
    const HRESULT result = Configuration()->get_GroupTypeAndSize(&text);
    if (row.text) {
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(Text(text), row.text);
    } else {
        EXPECT_EQ(result, kNotForThis);
        EXPECT_EQ(text, nullptr);
    }
    SysFreeString(before);
}

// The group type alone does not tell an empty group from one of type 25, as both give 0; only the
// text does. Twenty-one members of type 25 join "STS-1-" and "21v".
INSTANTIATE_TEST_SUITE_P(Groups, VcgDesignationTest,
                         ::testing::Values(Designation{3, 13, 3, "VC-4-3v"}, Designation{21, 25, 0, "STS-1-21v"},
                                           Designation{2, 15, 1, "VC-3-2v"}, Designation{0, 0, 0, nullptr}));

TEST_F(VcgTxTest, LcasIsNeverEditable) {
    // VARIANT_TRUE is -1, so the second value is a true that is not the usual one; it is refused
    // in the same way.
    for (VARIANT_BOOL value : {VARIANT_BOOL(VARIANT_TRUE), VARIANT_BOOL(1)}) {
        EXPECT_EQ(Configuration()->put_LcasStatus(value), kReadOnly);
        EXPECT_EQ(ErrorText(), "Cannot edit this attribute");
    }
    // Starts as true, so that the false read below must have been written by the getter.
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(Configuration()->get_LcasStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(group.GetConfiguration().LcasStatus().GetState(), NA);
}

// Only the transmit group gives up its keys on leaving; the last receive test holds the opposite
// for its own group.
TEST_F(VcgTxTest, LeavingWithdrawsItsKeys) {
    group.LeaveTestStructure();
    EXPECT_FALSE(Find<IDispatch>(kGroupPath + "Configuration"));
    EXPECT_FALSE(Find<IDispatch>(kGroupPath + "Injection"));
}

// The module's end of interest (4) or start (3) in the configuration,
// waited for until handled.
void Watch(app_testing::TestLink& link, const DbObject& record, std::uint8_t code, std::int64_t visibility) {
    const std::string key = record.GetIdentifier().GetFullName();
    std::vector<std::uint8_t> message;
    // The byte 0xCA, the full name, a zero byte and the code: a name of n characters makes n + 3
    // bytes.
    message.reserve(1 + key.size() + 2);
    message.push_back(0xCA);
    message.insert(message.end(), key.begin(), key.end());
    message.insert(message.end(), {0x00, code});
    link.Receive(ModulePeer::ToHex(message));
    ASSERT_TRUE(wait_until([&] {
        // The database key is taken anew for each look and given back between looks, so that the
        // handling of the message can get it while this thread waits.
        DbAccessKey key_held(record.GetDbManager());
        return record.GetVisibility() == visibility;
    }));
}

TEST_F(VcgTxTest, WhileNotVisibleTheTypeAndSizeAreNotWrittenAndReadZeroAfterAMount) {
    for (const char* path : {"a", "b", "c"}) Place(path);
    DbVcgConfigurationTx& record = group.GetConfiguration();
    ASSERT_EQ(record.GroupSize().GetValue(), 3u);
    Watch(application.platform, record, 4, 0);
    // The mount clears the record, which still held type 3 and size 3. As d then joins while the
    // record is not visible, the zeros stay.
    group.Mount(kGroupPath, 0);
    Place("d");
    EVcgMemberType type{};
    LONG size = -1;
    ASSERT_EQ(Configuration()->get_GroupType(&type), S_OK);
    ASSERT_EQ(Configuration()->get_GroupSize(&size), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(size, 0);
    BSTR text = nullptr;
    ASSERT_EQ(Configuration()->get_GroupTypeAndSize(&text), S_OK);
    // The designation does not come from the cleared record: get_GroupTypeAndSize asks the group's
    // parameters for the member type and the count, and so already counts d.
    EXPECT_EQ(Text(text), "VC-4-4v") << "read from the membership";
    EXPECT_EQ(Members().size(), 4u);

    Watch(application.platform, record, 3, 1);
    // With the record visible again, a membership change is written as a whole: the size becomes
    // 5, which includes d, and not 1 for the member just added.
    Place("e");
    ASSERT_EQ(Configuration()->get_GroupType(&type), S_OK);
    ASSERT_EQ(Configuration()->get_GroupSize(&size), S_OK);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(size, 5);
}

// ---- labels ----

TEST_F(VcgTxTest, AClientSetsTheLabelOfEveryMemberPathAndItsRemovalLeavesThem) {
    Placed& a = Place("a");
    Placed& b = Place("b");
    EXPECT_EQ(a.path.label, 0xFE) << "no client";
    ApfLayerApplication<ApfTestApplication> client(ApfIdentifier("GfpTx", 109));
    client.SetMainApp(&application);
    client.CreateDbObjects();
    client.GetAppParam()->RegisterOwner(&owner);
    // The mapping must be set before the client is added, because KeepClient has every member path
    // set its label at once. Mapping 45 gives 0x1B here.
    client.GetAppParam()->SetMapping(45);
    group.AddChildApplication(&client);
    EXPECT_EQ(group.GetChild(), &client);
    EXPECT_TRUE(group.GetChildApplications().empty()) << "the base's list is not used";
    EXPECT_EQ(a.path.label, 0x1B);
    EXPECT_EQ(b.path.label, 0x1B);
    // ForgetClient only clears the pointer and calls no path, so the labels stay at 0x1B.
    group.RemoveChildApplication(&client);
    EXPECT_EQ(a.path.label, 0x1B);
    EXPECT_EQ(group.GetChild(), nullptr);

    // Mapping 48 gives 0xFE, the same label as without a client, so the 0x1B left behind is seen
    // to be replaced.
    client.GetAppParam()->SetMapping(48);
    group.AddChildApplication(&client);
    EXPECT_EQ(b.path.label, 0xFE);
    // While a file is loading, no label is set: b keeps 0xFE although mapping 45 would give 0x1B,
    // and c, placed now, gets no label at all.
    SetTestState(TestStateLoadingFromFile);
    client.GetAppParam()->SetMapping(45);
    group.AddChildApplication(&client);
    Placed& c = Place("c");
    EXPECT_EQ(b.path.label, 0xFE);
    EXPECT_FALSE(c.path.label.has_value());
    // The group holds the client by a bare pointer, so this local object is taken out of the group
    // before its records are destroyed.
    group.RemoveChildApplication(&client);
    client.DestroyDbObjects();
}

// ---- the sequence indicator table, both directions ----

template <class Side>
class VcgSequenceTest : public VcgTest<Side> {};
using Sides = ::testing::Types<TxSide, RxSide>;
// Each test below runs twice, with the transmit and the receive fixture. The base class depends on
// the type parameter, hence the this-> before every inherited name.
TYPED_TEST_SUITE(VcgSequenceTest, Sides);

TYPED_TEST(VcgSequenceTest, NewMembersTakeTheLowestFreeIndicator) {
    auto& a = this->Place("a");
    auto& b = this->Place("b");
    auto& c = this->Place("c");
    EXPECT_EQ(this->Recorded(a), 0u);
    EXPECT_EQ(this->Recorded(b), 1u);
    EXPECT_EQ(this->Recorded(c), 2u);
    this->Remove(b);
    EXPECT_FALSE(this->group.GetInjection().Table().Has("b"));
    // Removing b freed 1, so d gets 1 and not 3, the next one after c.
    EXPECT_EQ(this->Recorded(this->Place("d")), 1u);
    EXPECT_EQ(this->group.GetInjection().InvalidSqStatus().GetState(), ED);
}

// Sorted by position the members are b (2), a (5) and c (9), so they get 0, 1 and 2; the gaps
// between the positions do not count.
TYPED_TEST(VcgSequenceTest, RenumberingFollowsThePositions) {
    auto& a = this->Place("a", 5);
    auto& b = this->Place("b", 2);
    auto& c = this->Place("c", 9);
    ASSERT_EQ(this->Renumber(), S_OK);
    EXPECT_EQ(this->Recorded(a), 1u);
    EXPECT_EQ(this->Recorded(b), 0u);
    EXPECT_EQ(this->Recorded(c), 2u);
}

TYPED_TEST(VcgSequenceTest, OfTwoMembersAtOnePositionTheLaterKeepsItsIndicator) {
    auto& a = this->Place("a", 4);
    auto& b = this->Place("b", 4);
    // b would start with 1, which could not be told from a newly given 1. Setting 7 first shows
    // that the renumbering leaves b alone.
    this->group.GetInjection().SetMemberSequenceIndicator("b", 7);
    ASSERT_EQ(this->Renumber(), S_OK);
    EXPECT_EQ(this->Recorded(a), 0u);
    EXPECT_EQ(this->Recorded(b), 7u);
}

TYPED_TEST(VcgSequenceTest, AnApplyWithADuplicateMarksBothHoldersAndChangesNoIndicator) {
    auto& a = this->Place("a");
    auto& b = this->Place("b");
    auto& c = this->Place("c");
    this->SetOwn(a, 3);
    this->SetOwn(b, 5);
    this->SetOwn(c, 3);
    this->SetTestState(TestStateMonitoringStopped);
    // a and c both ask for 3. The apply is all or nothing: b's 5 is unique and still not taken, so
    // b stays at 1 below.
    EXPECT_EQ(this->Apply(), kInvalidArgument);
    EXPECT_EQ(this->ErrorText(), TypeParam::kInvalid);
    EXPECT_EQ(this->Invalid(), (Names{"a", "c"}));
    // The status reads false while holders are marked, and true when nothing is wrong, whatever
    // its name suggests.
    EXPECT_FALSE(this->group.GetInjection().InvalidSqStatus().GetValue());
    EXPECT_EQ(this->Recorded(a), 0u);
    EXPECT_EQ(this->Recorded(b), 1u);

    // With 3, 5 and 9 all different, the next apply clears the earlier marks and takes the values
    // over.
    this->SetOwn(c, 9);
    EXPECT_EQ(this->Apply(), S_OK);
    EXPECT_EQ(this->Invalid(), Names{});
    EXPECT_EQ(this->Recorded(a), 3u);
    EXPECT_EQ(this->Recorded(c), 9u);
}

TYPED_TEST(VcgSequenceTest, AnApplyWhileNotEditableIsRefusedAndChangesNothing) {
    auto& a = this->Place("a");
    auto& b = this->Place("b");
    // Equal values would be marked as duplicates by an apply that got that far. The answer
    // kReadOnly and the empty list below show that the editable state is checked first.
    this->SetOwn(a, 4);
    this->SetOwn(b, 4);
    this->group.GetAppParam()->SetReserved(false);
    this->group.GetAppParam()->Update();
    ASSERT_NE(this->group.GetInjection().GetState(), ED);
    EXPECT_EQ(this->Apply(), kReadOnly);
    EXPECT_EQ(this->Invalid(), Names{});
}

TYPED_TEST(VcgSequenceTest, ActionsOnAnEmptyGroupSucceedAndTheLastIndicatorIsNoFreeOne) {
    EXPECT_EQ(this->Apply(), S_OK);
    EXPECT_EQ(this->Renumber(), S_OK);
    auto& a = this->Place("a");
    DbVcgGroupInjection& injection = this->group.GetInjection();
    // The range ends at 63. A value is refused when it is out of range, when it is already held,
    // even by the member itself, and when the name has no record.
    EXPECT_FALSE(injection.SetMemberSequenceIndicator("a", 64));
    EXPECT_FALSE(injection.SetMemberSequenceIndicator("a", 0)) << "its own value is taken";
    EXPECT_FALSE(injection.SetMemberSequenceIndicator("nobody", 5));
    EXPECT_TRUE(injection.SetMemberSequenceIndicator("a", 63));
    EXPECT_EQ(this->Recorded(a), 63u);
    // With its last member gone the group has nothing to judge, and the status is no longer
    // applicable.
    this->Remove(a);
    EXPECT_EQ(injection.InvalidSqStatus().GetState(), NA);
}

// A member the group lists whose record is gone (its table entry dropped
// behind the group's back) is passed over; the others are applied.
TYPED_TEST(VcgSequenceTest, AListedMemberWithoutARecordIsPassedOverByTheApply) {
    auto& a = this->Place("a");
    auto& b = this->Place("b");
    // The group still lists b, so the apply comes across a key for which the table has no record.
    this->group.GetInjection().Table().Remove("b");
    this->SetOwn(a, 6);
    this->SetOwn(b, 6);
    this->SetTestState(TestStateMonitoringStopped);
    EXPECT_EQ(this->Apply(), S_OK) << "b's equal value is not looked at";
    EXPECT_EQ(this->Recorded(a), 6u);
    EXPECT_FALSE(this->group.GetInjection().Table().Has("b"));
}

// The search for a new record stops at 62. The 63 earlier records hold 0 to 62, so the next one
// gets the mark for none, although 63 counts as free and can still be set by hand.
TEST(VcgSequenceTableTest, WithZeroToSixtyTwoHeldANewRecordFindsNoFreeValue) {
    VcgSequenceTable table("SequenceIndicator");
    ApfTestApplication member(ApfIdentifier("VcgMemberTx_1", 119));
    for (int i = 0; i < 63; ++i) table.Add("m" + std::to_string(i), member);
    table.Add("last", member);
    EXPECT_EQ(table.Records().at("last").SequenceIndicator, VcgSequenceTable::kNoSequenceIndicator);
    EXPECT_EQ(table.GetMemberSequenceIndicator("m62"), 62u);
    EXPECT_TRUE(table.IsSequenceIndicatorFree(63));
    EXPECT_FALSE(table.IsSequenceIndicatorFree(64));
    EXPECT_FALSE(table.IsSequenceIndicatorFree(-1));
}

// ---- the receive group ----

class VcgRxTest : public VcgTest<RxSide> {};

TEST_F(VcgRxTest, TheLoaThresholdTakesItsRangeOnly) {
    for (LONG value : {125, 255500}) EXPECT_EQ(Injection()->put_LoaThreshold(value), S_OK) << value;
    for (LONG value : {124, 255501, -1}) {
        EXPECT_EQ(Injection()->put_LoaThreshold(value), kInvalidValue) << value;
        EXPECT_EQ(ErrorText(), "Invalid value");
    }
    LONG threshold = 0;
    ASSERT_EQ(Injection()->get_LoaThreshold(&threshold), S_OK);
    // The three refused values changed nothing, so the last accepted one is still there.
    EXPECT_EQ(threshold, 255500);
}

TEST_F(VcgRxTest, RemovingTheManualReferenceTurnsSelectionAutomaticAndAMountResetsOnlyTheSettings) {
    Placed& a = Place("a");
    Place("b");
    // Selection is made manual before the name is put; the reference is editable only in that mode
    // and not applicable once selection is automatic again.
    ASSERT_EQ(Injection()->put_AutomaticDiffDelayReferenceMemberStatus(VARIANT_FALSE), S_OK);
    BSTR name = SysAllocString(u"a");
    ASSERT_EQ(Injection()->put_ManualDiffDelayReferenceMember(name), S_OK);
    SysFreeString(name);
    DbVcgInjectionRx& injection = group.GetInjection();
    EXPECT_EQ(injection.ManualReferenceTestAppId().GetValue().GetText(), "VcgMemberRx_1");
    EXPECT_EQ(injection.ManualReference().GetState(), ED);
    Remove(a);
    EXPECT_TRUE(injection.AutomaticReference().GetValue());
    EXPECT_EQ(injection.ManualReference().GetState(), NA);

    // A value other than the default of 100000, so that the reset by the mount shows. The mount
    // leaves the table alone, and b keeps its record.
    injection.SetLoaThreshold(200);
    group.Mount(kGroupPath, 0);
    EXPECT_EQ(injection.LoaThreshold().GetValue(), 100000u);
    EXPECT_TRUE(injection.Table().Has("b"));
}

TEST_F(VcgRxTest, TurningSelectionManualSeedsTheReferenceOnceFromReadOnlyStatistics) {
    Place("a");
    Place("b");
    DbVcgStatisticRx& statistic = group.GetStatistic();
    // FindMember gives the base type; the cast holds only as long as this item carries a
    // StringContainer.
    static_cast<DbData<StringContainer>&>(*statistic.FindMember(DbDataIdentifier("DiffDelayReferenceMember")))
        .SetValue(StringContainer("b"));
    statistic.SetState(RO);
    ASSERT_EQ(Injection()->put_AutomaticDiffDelayReferenceMemberStatus(VARIANT_FALSE), S_OK);
    DbVcgInjectionRx& injection = group.GetInjection();
    EXPECT_EQ(injection.ManualReference().GetValue().GetText(), "b");
    EXPECT_EQ(injection.ManualReferenceTestAppId().GetValue().GetText(), "VcgMemberRx_2");

    // The statistic still names b, so reading a afterwards shows that the seed does not come back
    // over the client's choice.
    BSTR name = SysAllocString(u"a");
    ASSERT_EQ(Injection()->put_ManualDiffDelayReferenceMember(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(injection.ManualReference().GetValue().GetText(), "a") << "seeded once";
}

TEST_F(VcgRxTest, TheDelayAppliesFromTwoMembersAndEachNameWaitsForItsFlag) {
    DbVcgStatisticRx& statistic = group.GetStatistic();
    Place("a");
    Deliver(statistic);
    ASSERT_EQ(statistic.GetState(), RO);
    EXPECT_EQ(State(statistic, "MaximumDifferentialDelay"), NA) << "one member";
    Place("b");
    Deliver(statistic);
    EXPECT_EQ(State(statistic, "MaximumDifferentialDelay"), PE);
    EXPECT_EQ(State(statistic, "DiffDelayReferenceMember"), PE);
    Set(statistic, "SlowestDifferentialDelayMemberStatus", true);
    Deliver(statistic);
    // The maximum delay waits for the flag of the slowest member and has none of its own, so both
    // become readable together.
    EXPECT_EQ(State(statistic, "MaximumDifferentialDelay"), RO);
    EXPECT_EQ(State(statistic, "SlowestDifferentialDelayMember"), RO);
    EXPECT_EQ(State(statistic, "DiffDelayReferenceMember"), PE) << "its own flag is not set";
    Set(statistic, "DiffDelayReferenceMemberStatus", true);
    Deliver(statistic);
    EXPECT_EQ(State(statistic, "DiffDelayReferenceMember"), RO);
}

TEST_F(VcgRxTest, OnlyTheLossOfAlignmentRaisesTheSummaryAlarm) {
    DbVcgStatisticRx& statistic = group.GetStatistic();
    const auto present = [&](std::uint32_t key, bool on) {
        AlarmContainer alarm = statistic.GetAlarms().at(key)->GetValue();
        alarm.Set(AlarmStateAbsent, on ? AlarmStatePresent : AlarmStateAbsent, 0);
        statistic.GetAlarms().at(key)->SetValue(alarm);
    };
    ASSERT_EQ(statistic.GetAlarms().size(), 6u);
    // Raises the alarms 1 to 5 in turn, and none of them starts tracking. Key 0 tracks below
    // without having been raised, so tracking belongs to the alarm and not to its present state.
    for (std::uint32_t key = 1; key < 6; ++key) {
        present(key, true);
        EXPECT_FALSE(statistic.GetAlarms().at(key)->GetValue().IsTracking()) << key;
    }
    EXPECT_TRUE(statistic.GetAlarms().at(0)->GetValue().IsTracking());
    CComPtr<IVcgStatisticRx> client = Find<IVcgStatisticRx>(kGroupPath + "Statistic");
    CComPtr<IAlarm> alarm;
    // The keys run from 0 to 5, so 6 is the first without an alarm. The pointer stays null, which
    // lets the next call use it again.
    EXPECT_EQ(client->GetAlarm(static_cast<EVcgAlarmType>(6), &alarm.p), E_INVALIDARG);
    EXPECT_FALSE(alarm);
    EXPECT_EQ(client->GetAlarm(VcgAlarmTypeSqmSummary, &alarm.p), S_OK);
}

TEST_F(VcgRxTest, SynchronizingTakesTheAcceptedIndicatorsWhateverTheyAre) {
    Placed& a = Place("a");
    Placed& b = Place("b");
    // Both members accept 4, a duplicate that an apply would refuse; synchronizing takes it over
    // as it is.
    Set(a.member->GetStatistic(), "AcceptedSequenceIndicator", std::uint32_t{4});
    Set(b.member->GetStatistic(), "AcceptedSequenceIndicator", std::uint32_t{4});
    SetTestState(TestStateMonitoringStopped);
    ASSERT_EQ(Injection()->SynchronizeExpectedWithAcceptedSequenceIndicators(), S_OK);
    EXPECT_EQ(Recorded(a), 4u);
    EXPECT_EQ(Recorded(b), 4u);
    EXPECT_TRUE(group.GetInjection().InvalidSqStatus().GetValue()) << "no uniqueness check";
    EXPECT_EQ(b.member->GetInjection().Applied().GetValue(), 4u) << "the member follows";
}

TEST_F(VcgRxTest, SynchronizingPassesOverAListedMemberWithoutARecord) {
    Place("a");
    Placed& b = Place("b");
    // a comes first in key order, so b's 8 shows that the loop goes on after the gap and does not
    // stop at it.
    group.GetInjection().Table().Remove("a");
    Set(b.member->GetStatistic(), "AcceptedSequenceIndicator", std::uint32_t{8});
    SetTestState(TestStateMonitoringStopped);
    ASSERT_EQ(Injection()->SynchronizeExpectedWithAcceptedSequenceIndicators(), S_OK);
    EXPECT_EQ(Recorded(b), 8u);
    EXPECT_FALSE(group.GetInjection().Table().Has("a"));
}

TEST_F(VcgRxTest, ReceivingKeepsItsKeysAndItsTableWhenItLeaves) {
    group.LeaveTestStructure();
    for (const char* key : {"Configuration", "Statistic", "Injection"})
        EXPECT_TRUE(Find<IDispatch>(kGroupPath + key)) << key;
    // A member placed after the leaving still gets its table entry, so leaving does not end the
    // upkeep of the table.
    Place("a");
    EXPECT_TRUE(group.GetInjection().Table().Has("a")) << "the injection controller stays attached";
}

}  // namespace
