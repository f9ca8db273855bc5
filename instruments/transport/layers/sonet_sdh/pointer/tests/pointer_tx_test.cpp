/*
 * Tests the pointer injection and the transmitted pointer statistics through their COM interfaces,
 * with the module's part played by delivered progress reports. A client's write or send goes
 * through the interface, the controller sets the member states, and a report of the progress ends
 * the lock. The members are editable after a join and a mount together, so most cases begin with
 * both. The rest covers the bounds of the values, paths without a pointer and what a remount
 * keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/tests/hop_fixture.h"

namespace {

using namespace hop_testing;
using namespace state_codes;

// The three sends are members like the four values, so a lock that missed one of them would leave
// a second send open.
constexpr const char* kPointerMembers[] = {"NewDataFlagStatus",         "NewPointerValue",
                                           "PointerDecrementCountValue", "PointerIncrementCountValue",
                                           "SendNewPointerValue",        "SendPointerDecrement",
                                           "SendPointerIncrement"};

class PointerTxTest : public HopTest<TestAppFgHpTxHost> {
protected:
    CComPtr<IPointerAdjustmentInjection> Injection() { return Find<IPointerAdjustmentInjection>("PtrAdjInjection"); }
    CComPtr<IPointerAdjustmentStatisticTx> Statistic() { return Find<IPointerAdjustmentStatisticTx>("PtrAdjStatistic"); }
    // Every member of the injection in `state`.
    bool AllMembers(std::uint32_t state) {
        bool all = true;
        // MemberState stands first in the condition, so each member is still asked after an
        // earlier one has failed.
        for (const char* member : kPointerMembers) all = MemberState(Injection(), member) == state && all;
        return all;
    }
    // Plays the module's report with a pointer of 0. A progress of 1 means that the injection
    // runs; 0 and 2 both end it.
    bool Progress(std::uint32_t progress) {
        return Deliver(host.GetPtrStatistic(), PointerModule::EncodeTransmit(0, progress).Encode());
    }
    std::string Refusal(HRESULT result) { return Answered(result).description; }
    std::uint32_t PtrState() { return ObjectState(Injection()); }
};

TEST_F(PointerTxTest, CountsAndPointerAreCheckedAgainstTheirBounds) {
    // Mounted without a join, so no controller has set the pointer range yet. The defaults can be
    // read, but even a pointer of 5 is refused.
    host.Mount(kPath, 0);
    CComPtr<IPointerAdjustmentInjection> injection = Injection();
    LONG value = -1;
    injection->get_PointerIncrementCount(&value);
    EXPECT_EQ(value, 1);
    injection->get_PointerDecrementCount(&value);
    EXPECT_EQ(value, 1);
    injection->get_NewPointerValue(&value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Refusal(injection->put_NewPointerValue(5)), "Invalid pointer value") << "before the controller ran";
    host.Unmount();
    JoinAndMount(12, 3);
    // 782 is the upper bound the controller sets, and 783 is the first value beyond it.
    EXPECT_EQ(injection->put_NewPointerValue(782), S_OK);
    const Answer refused = Answered(injection->put_NewPointerValue(783));
    EXPECT_EQ(refused.result, kInvalidArgument);
    EXPECT_EQ(refused.description, "Invalid pointer value");
    // The counts lie just outside the range 1 to 1000, and -1 shows that a negative number is
    // refused and not read as a large one.
    for (const LONG count : {0, 1001, -1}) {
        const Answer answer = Answered(injection->put_PointerIncrementCount(count));
        EXPECT_EQ(answer.result, kInvalidArgument) << count;
        EXPECT_EQ(answer.description, "Invalid amount of pointer increment") << count;
    }
    EXPECT_EQ(Refusal(injection->put_PointerDecrementCount(1001)), "Invalid amount of pointer decrement");
    EXPECT_EQ(injection->put_PointerIncrementCount(1000), S_OK);
    EXPECT_EQ(host.GetPtrInjection().PointerIncrementCount().GetValue(), 1000);
    // VARIANT_TRUE is -1, so a 1 is accepted by the call but stored as false.
    EXPECT_EQ(injection->put_NewDataFlagStatus(1), S_OK);
    EXPECT_FALSE(host.GetPtrInjection().NewDataFlagStatus().GetValue()) << "only VARIANT_TRUE is true";
    ASSERT_EQ(injection->put_NewDataFlagStatus(VARIANT_TRUE), S_OK);
    VARIANT_BOOL flag = 0;
    injection->get_NewDataFlagStatus(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
}

// A send locks every member until the module reports the injection over,
// whatever else is notified meanwhile.
TEST_F(PointerTxTest, ASendHoldsTheMembersUntilTheModuleReportsItDone) {
    JoinAndMount(12, 3);
    CComPtr<IPointerAdjustmentInjection> injection = Injection();
    ASSERT_EQ(injection->put_PointerIncrementCount(5), S_OK);
    // Empties the record of sent messages, so the next look finds what the send alone produced.
    application.platform.Take();
    ASSERT_EQ(injection->SendPointerIncrement(), S_OK);
    EXPECT_EQ(application.platform.Take(), (std::vector<std::string>{"CA 53 64 68 48 70 46 47 54 78 A7 50 74 72 41 "
                                                                     "64 6A 49 6E 6A 65 63 74 69 6F 6E 00 64"}));
    EXPECT_TRUE(AllMembers(RO));
    // The controller has set this on the host's copy; no report of the module has arrived yet.
    EXPECT_EQ(host.GetPtrStatistic().InjectionInProgress().GetValue(), 1u);
    EXPECT_EQ(Refusal(injection->put_PointerIncrementCount(3)), "Cannot edit this attribute");
    EXPECT_EQ(Refusal(injection->SendPointerDecrement()), "Cannot edit this attribute") << "one at a time";
    // This takes the controller through the branch that sets the pointer range again, and the lock
    // must be laid over it once more.
    host.GetAppParam()->SetLayerName("moved");  // a placement notification
    EXPECT_TRUE(AllMembers(RO));
    // A report that the injection still runs must not be taken for its end.
    ASSERT_TRUE(Progress(1));
    EXPECT_TRUE(AllMembers(RO));
    ASSERT_TRUE(Progress(0));
    EXPECT_TRUE(AllMembers(ED));
    // Another kind of send locks in the same way, and this time the lock ends with 2, since any
    // progress but 1 releases it.
    ASSERT_EQ(injection->SendNewPointerValue(), S_OK);
    EXPECT_TRUE(AllMembers(RO));
    ASSERT_TRUE(Progress(2));
    EXPECT_TRUE(AllMembers(ED));
}

// The module may never report the end of an injection the test sent before
// it left: the next join and mount start with the members editable.
TEST_F(PointerTxTest, ALockLeftByAnEarlierTestGoesWithIt) {
    JoinAndMount(12, 3);
    ASSERT_EQ(Injection()->SendPointerIncrement(), S_OK);
    ASSERT_TRUE(AllMembers(RO));
    // No progress report comes between the send and the new join, so the attach alone must drop
    // the lock.
    host.Unmount();
    host.LeaveTestStructure();
    JoinAndMount(12, 3);
    EXPECT_EQ(PtrState(), ED);
    EXPECT_TRUE(AllMembers(ED));
    EXPECT_EQ(Injection()->put_PointerIncrementCount(3), S_OK);
    EXPECT_EQ(host.GetPtrInjection().PointerIncrementCount().GetValue(), 3);
}

TEST_F(PointerTxTest, AGfpPayloadOrAGroupMemberHasNoPointer) {
    JoinAndMount(12, 3);
    host.AddChildApplication(&Child(45));
    EXPECT_EQ(PtrState(), U);
    EXPECT_TRUE(AllMembers(U));
    EXPECT_EQ(ObjectState(Statistic()), U);
    // An unsupported object refuses a send with the same text as a locked one.
    EXPECT_EQ(Refusal(Injection()->SendPointerIncrement()), "Cannot edit this attribute");
    host.RemoveChildApplication(&Child(45));
    host.Unmount();
    host.LeaveTestStructure();
    JoinAndMount(13, 3);
    EXPECT_EQ(PtrState(), U) << "never attached";
    EXPECT_EQ(ObjectState(Statistic()), U);
    // The mapping now names a path with a pointer although the join attached nothing. Leaving must
    // go by what was attached, not by the present mapping.
    host.GetAppParam()->SetMapping(12);
    host.LeaveTestStructure();  // detaches what the join attached: nothing
    JoinAndMount(12, 3);
    EXPECT_EQ(PtrState(), ED);
}

TEST_F(PointerTxTest, TheTransmittedPointerIsTheModulesAndAMountKeepsTheProgress) {
    JoinAndMount(12, 3);
    EXPECT_EQ(ObjectState(Statistic()), PE);
    // The progress of 1 comes from the module and not from a send of this controller, so a later
    // attach does not clear it.
    ASSERT_TRUE(Deliver(host.GetPtrStatistic(), PointerModule::EncodeTransmit(782, 1).Encode()));
    LONG pointer = 0;
    ASSERT_EQ(Statistic()->get_CurrentPointerValue(&pointer), S_OK);
    EXPECT_EQ(pointer, 782);
    EXPECT_EQ(ObjectState(Statistic()), RO);
    host.Unmount();
    host.Mount(kPath, 0);
    Statistic()->get_CurrentPointerValue(&pointer);
    // The reset at the mount sets the pointer from 782 to 0 and leaves the progress as it was.
    EXPECT_EQ(pointer, 0);
    EXPECT_EQ(ObjectState(Statistic()), PE);
    EXPECT_EQ(host.GetPtrStatistic().InjectionInProgress().GetValue(), 1u);
}

}  // namespace
