/*
 * Tests the received pointer statistics through their COM interface, with reports delivered to the
 * host's record in place of the module. A test joins and mounts a path, delivers a report, and
 * reads back states, values and bounds. The order matters: a mount leaves the object pending, and
 * a report must follow before it turns read-only. The cases cover the pointer rule, the
 * restrictive alarm, the width of each value, malformed bodies and the replacement of a payload.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/tests/hop_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using namespace hop_testing;
using namespace state_codes;

// Pointer() looks the object up again on each call, so the helpers work on what the host offers at
// that moment, also after a remount.
class PointerRxTest : public HopTest<TestAppHpRxHost> {
protected:
    CComPtr<IPointerAdjustmentStatisticRx> Pointer() { return Find<IPointerAdjustmentStatisticRx>("PtrAdjStatistic"); }
    DbPtrStatisticRx& Record() { return host.GetPtrStatistic(); }
    std::uint32_t State() { return ObjectState(Pointer()); }
    // Returns the 64-bit integer inside the currency value, not the currency amount, which is a
    // ten-thousandth of it. A count of 1 must therefore read as 1 here, which shows that counts
    // are passed unscaled.
    std::int64_t Raw(HRESULT (IPointerAdjustmentStatisticRx::*get)(VARIANT*)) {
        VARIANT value{};
        // The member pointer is applied to the raw pointer because CComPtr overloads -> but not
        // ->*.
        EXPECT_EQ((Pointer().p->*get)(&value), S_OK);
        EXPECT_EQ(value.vt, VT_CY);
        return value.cyVal.int64;
    }
    LONG Long(HRESULT (IPointerAdjustmentStatisticRx::*get)(LONG*)) {
        LONG value = 0;
        EXPECT_EQ((Pointer().p->*get)(&value), S_OK);
        return value;
    }
    // What GetAvailableMembers names, in its order.
    std::vector<std::string> Names() {
        IMemberList* members = nullptr;
        EXPECT_EQ(Pointer()->GetAvailableMembers(&members), S_OK);
        std::vector<std::string> names;
        LONG count = 0;
        members->get_Count(&count);
        // The list counts its items from 1, so the loop runs up to and including count.
        for (LONG index = 1; index <= count; ++index) {
            BSTR text = nullptr;
            members->get_Item(index, &text);
            names.push_back(Text(text));
        }
        // The list came back as a raw interface pointer, so its reference is given up by hand.
        members->Release();
        return names;
    }
};

TEST_F(PointerRxTest, TheStateFollowsTheRuleTheAlarmAndTheModulesCopy) {
    // Even a delivered report leaves these four unsupported: the pointer rule is decided before
    // the validity of the copy. Each round unmounts and leaves, so the next mapping starts from a
    // fresh join.
    for (std::uint8_t member : {13, 15, 25, 26}) {
        JoinAndMount(member, 3);
        ASSERT_TRUE(Report(Record(), {}));
        EXPECT_EQ(State(), U) << int(member);
        host.Unmount();
        host.LeaveTestStructure();
    }
    // Mapping 12 is outside the group, so the state now depends on the alarm and the module's
    // report.
    JoinAndMount(12, 3);
    EXPECT_EQ(State(), PE) << "a mount waits for the module";
    ASSERT_TRUE(Report(Record(), {.pointer = 522}));
    EXPECT_EQ(State(), RO);
    // The copy is valid here as well, so NA can come from the alarm alone. The members must follow
    // the object, which the loop over their names checks.
    ASSERT_TRUE(Report(Record(), {.restrictive = true}));
    EXPECT_EQ(State(), NA);
    for (const std::string& member : Names()) EXPECT_EQ(MemberState(Pointer(), member.c_str()), NA) << member;
    // This report leaves the restrictive alarm out, which clears it before the test start is
    // tried.
    ASSERT_TRUE(Report(Record(), {.pointer = 7}));
    stated.GetInjection()->Start();
    EXPECT_EQ(State(), PE) << "a test start invalidates the copy";
    ASSERT_TRUE(Report(Record(), {.pointer = 7}));
    // Attaching the child evaluates at once, so the state changes although no new report arrived.
    host.AddChildApplication(&Child(45));
    EXPECT_EQ(State(), U) << "GFP carries no pointer";
    host.RemoveChildApplication(&Child(45));
    EXPECT_EQ(State(), U) << "until the next notification";
    // Values other than zero are delivered first, so that the zeros read after the remount show a
    // reset and not a record that was never filled.
    PointerReport counted{.pointer = 7, .offset = 3};
    counted.counters[0] = {.count = 4, .seconds = 2};
    ASSERT_TRUE(Report(Record(), counted));
    EXPECT_EQ(State(), RO);
    host.Unmount();
    host.Mount(kPath, 0);
    EXPECT_EQ(State(), PE);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_CurrentPointerValue), 0);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_CumulativePointerOffset), 0);
    EXPECT_EQ(Raw(&IPointerAdjustmentStatisticRx::get_PointerIncrementCount), 0);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_PointerIncrementSeconds), 0);
}

// A copy still at its defaults keeps its states at a mount only while they
// are those of an evaluation: the GFP child's leaving left them behind.
TEST_F(PointerRxTest, AMountAfterTheGfpChildLeftEvaluatesAgain) {
    // No report is delivered in this test, which keeps the copy at its defaults through the
    // remount.
    JoinAndMount(12, 3);
    host.AddChildApplication(&Child(45));
    host.RemoveChildApplication(&Child(45));
    EXPECT_EQ(State(), U) << "until the next notification";
    host.Unmount();
    host.Mount(kPath, 0);
    EXPECT_EQ(State(), PE);
}

// The counters get different numbers, so a getter bound to the wrong key would show up as well as
// a lost bit.
TEST_F(PointerRxTest, EveryReadKeepsItsBits) {
    JoinAndMount(12, 3);
    // 65535 fills the 16 bits of the pointer and must not turn negative, while the offset is
    // signed and must keep its sign.
    PointerReport report{.pointer = 65535, .offset = -5};
    // 2147483648 is 2 to the power 31, one more than a LONG can hold. Its bits pass unchanged, so
    // the getter returns -2147483648.
    report.counters[0] = {.count = 1, .seconds = 2147483648u};
    // 1 shifted by 33 is 8589934592; a count cut to 32 bits would read 0.
    report.counters[1] = {.count = 1ull << 33, .seconds = 4};
    report.counters[3] = {.count = 9, .seconds = 2};
    ASSERT_TRUE(Report(Record(), report));
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_CurrentPointerValue), 65535);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_CumulativePointerOffset), -5);
    EXPECT_EQ(Raw(&IPointerAdjustmentStatisticRx::get_PointerIncrementCount), 1);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int or long, so negating
    // that literal would not give a plain LONG constant.
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_PointerIncrementSeconds), -2147483647 - 1);
    EXPECT_EQ(Raw(&IPointerAdjustmentStatisticRx::get_PointerDecrementCount), 1ll << 33);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_PointerDecrementSeconds), 4);
    // Counter 2 was left out of the report and stays at zero between two filled neighbours.
    EXPECT_EQ(Raw(&IPointerAdjustmentStatisticRx::get_PointerWithNDFCount), 0);
    EXPECT_EQ(Raw(&IPointerAdjustmentStatisticRx::get_PointerWithNormalNDFCount), 9);
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_PointerWithNormalNDFSeconds), 2);
}

TEST_F(PointerRxTest, MembersBoundsAndEvents) {
    JoinAndMount(12, 3);
    CComPtr<IPointerAdjustmentStatisticRx> pointer = Pointer();
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "CumulativePointerOffset");
    EXPECT_EQ(names.back(), "ValidityFlag");
    EXPECT_EQ(Bound(pointer, "CurrentPointerValue", false), 0);
    EXPECT_EQ(Bound(pointer, "CurrentPointerValue", true), 65535);
    VARIANT value{};
    // A missing bound is answered in two ways: the maximum of a count succeeds with an error
    // variant, while the minimum of the seconds fails with a description.
    EXPECT_EQ(pointer->GetMemberMaxValue(Wide("PointerIncrementCount"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_ERROR);
    EXPECT_EQ(Answered(pointer->GetMemberMinValue(Wide("PointerIncrementSeconds"), &value)).description,
              "Attribute not found");
    CComQIPtr<IConnectionPointContainer> container(pointer.p);
    CComPtr<IConnectionPoint> point;
    // The object's own events interface has no connection point; a client connects through the
    // events of the base object.
    EXPECT_EQ(container->FindConnectionPoint(IPointerAdjustmentStatisticRxEvents::iid, &point.p), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
}

// The counters never raise the summary alarm; an absent reset keeps the
// restrictive alarm, which is the module's.
TEST_F(PointerRxTest, APresentCounterLeavesTheSummaryAndAResetKeepsTheAlarm) {
    JoinAndMount(12, 3);
    PointerReport report{.pointer = 3, .restrictive = true};
    report.counters[0] = {.count = 5, .seconds = 1, .history = 2, .current = 2};
    ASSERT_TRUE(Report(Record(), report));
    {
        // The key is held for this block, in which the test works on the record directly instead
        // of through the interface.
        DbAccessKey key(&application.manager);
        host.UpdateAlarmSummary();
        EXPECT_FALSE(Record().GetSummaryAlarm());
        Record().ResetToAbsent();
        EXPECT_TRUE(Record().RestrictiveAlarm().GetValue());
        EXPECT_EQ(Record().GetErrors().at(0)->GetValue().GetCount(), 0u);
    }
}

TEST_F(PointerRxTest, AGarbledBodyIsRefusedWithATraceAndAWholeOneApplies) {
    JoinAndMount(12, 3);
    const std::vector<std::uint8_t> whole = PointerModule::Encode({.pointer = 9}).Encode();
    // Three ways to be malformed: cut to five bytes, one byte too long, and empty. The lambda
    // lengthens a copy, so the whole body stays intact for the last delivery.
    const std::vector<std::vector<std::uint8_t>> garbled = {
        {whole.begin(), whole.begin() + 5}, [&] { auto longer = whole; longer.push_back(0); return longer; }(), {}};
    for (const auto& body : garbled) {
        // Emptied for each body, so that a trace found afterwards belongs to this one.
        quor::win::clear_trace();
        // Delivery itself succeeds; the refusal shows in the trace and in the state, which stays
        // pending.
        ASSERT_TRUE(Deliver(Record(), body));
        EXPECT_FALSE(quor::win::trace_lines().empty()) << body.size();
        EXPECT_EQ(State(), PE) << body.size();
    }
    // The refused bodies must not have spoiled the record for a good one.
    ASSERT_TRUE(Deliver(Record(), whole));
    EXPECT_EQ(Long(&IPointerAdjustmentStatisticRx::get_CurrentPointerValue), 9);
}

}  // namespace

namespace {

// A second payload replaces the first, which is watched no more: it may go
// while the path's controllers stay.
TEST_F(PointerRxTest, ASecondPayloadLetsTheFirstGo) {
    JoinAndMount(12, 3);
    ApfLayerApplication<ApfTestApplication> first(ApfIdentifier("E4Tx", 2));
    first.SetMainApp(&application);
    first.CreateDbObjects();
    first.GetAppParam()->RegisterOwner(&owner);
    // The baseline, taken before the host sees this payload. More than one controller may watch
    // it, so the test asks for an increase and later for a return to this number, not for a fixed
    // count.
    const WORD watchers = first.GetAppParam()->GetObserverCount(1);
    host.AddChildApplication(&first);
    EXPECT_GT(first.GetAppParam()->GetObserverCount(1), watchers);
    host.AddChildApplication(&Child(44));
    EXPECT_EQ(first.GetAppParam()->GetObserverCount(1), watchers);
    // The first payload's objects go while the host still stands, which is allowed because none of
    // its controllers watches them now.
    first.DestroyDbObjects();
    // Mapping 44 is not the GFP payload, so the pointer is supported and waits for a report.
    EXPECT_EQ(State(), PE) << "the second payload's pointer";
}

}  // namespace
