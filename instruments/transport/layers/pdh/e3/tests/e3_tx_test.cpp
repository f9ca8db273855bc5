/*
 * Checks the E3 transmitter as a client sees it, mostly through the COM interfaces, with the
 * records read for states and masks. The framing is the centre: a child layer narrows the valid
 * framings, and the framing in turn decides the alarm types, the error types and whether the spare
 * bit can be edited. The helpers turn the returned lists into plain vectors, so that a test can
 * compare a whole set at once. Refusals are checked by result code and, in most places, by the
 * error text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using V = std::vector<LONG>;

class E3TxTest : public PdhComTest<TestAppE3TxHost> {
protected:
    CComPtr<IE3ConfigurationTx> Configuration() { return Lookup<IE3ConfigurationTx>("Configuration"); }
    CComPtr<IE3Injection> Injection() { return Lookup<IE3Injection>("Injection"); }
    V Framings() {
        CComPtr<IFramingList> list;
        EXPECT_EQ(Configuration()->GetAvailableFramings(&list.p), S_OK);
        return Values(list.p);
    }
    LONG Framing() {
        EE3Framing framing{};
        EXPECT_EQ(Configuration()->get_Framing(&framing), S_OK);
        return framing;
    }
    V AlarmTypes() {
        CComPtr<IAlarmTypeList> list;
        EXPECT_EQ(Injection()->GetAvailableAlarmTypes(&list.p), S_OK);
        return Values(list.p);
    }
    V ErrorTypes(EErrorGenerationMode mode) {
        CComPtr<IErrorTypeList> list;
        EXPECT_EQ(Injection()->GetAvailableErrorTypes(mode, &list.p), S_OK);
        return Values(list.p);
    }
    // The status is set before the notification goes out, so whoever reacts to it finds the new
    // value.
    void SetRunning(bool running) {
        TestInjection().RunningStatus().Set(running);
        TestInjection().Notify(nullptr, 0x02);
    }
};

TEST_F(E3TxTest, AfterMountBothFramingsAreValidAndAnE2ChildAllowsOnlyFramed) {
    // The member table gives Framing an empty set, so the list of valid values stays empty until
    // mounting; {0, 1} is seen only after that.
    EXPECT_TRUE(host.GetConfiguration().Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kE3ConfigurationMembers, "Framing"))
                    .GetValidValues()
                    .empty())
        << "filled by the controller";
    JoinAndMount();
    EXPECT_EQ(Framings(), (V{0, 1}));
    EXPECT_EQ(Framing(), 1);
    // Starts from unframed so that the E2 child forces a real change: 0 falls out of the set {1},
    // and the framing moves to 1.
    ASSERT_EQ(Configuration()->put_Framing(E3FramingUnframed), S_OK);
    application.platform.Take();

    PdhChild e2(application, owner, 42);
    host.AddChildApplication(&e2);
    EXPECT_EQ(Framings(), (V{1}));
    EXPECT_EQ(Framing(), 1) << "the smallest valid value";
    // Sent starts its count afresh after each call. That is why the later check expects 0 with no
    // Take in between.
    EXPECT_EQ(Sent("Configuration"), 1);
    EXPECT_EQ(Configuration()->put_Framing(E3FramingUnframed), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");

    // Removing the child widens the set again but does not bring the earlier 0 back. The current 1
    // is still valid, so nothing changes and nothing is sent.
    host.RemoveChildApplication(&e2);
    EXPECT_EQ(Framings(), (V{0, 1}));
    EXPECT_EQ(Framing(), 1) << "kept";
    EXPECT_EQ(Sent("Configuration"), 0);

    PdhChild e1(application, owner, 41);
    host.AddChildApplication(&e1);
    EXPECT_EQ(Framings(), (V{0, 1})) << "only an E2 restricts an E3";
    host.RemoveChildApplication(&e1);
}

TEST_F(E3TxTest, AFramingOutsideTheSetIsRefusedBeforeTheStateAndTakenByItsLowByte) {
    JoinAndMount();
    // The value is cut to its low byte and then looked up in the set {0, 1}: 2 stays 2 and is
    // refused, while 256 (0x100) becomes 0 and is taken as unframed.
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EE3Framing>(2)), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    ASSERT_EQ(Configuration()->put_Framing(static_cast<EE3Framing>(256)), S_OK);
    EXPECT_EQ(Framing(), 0);
    SetRunning(true);
    EXPECT_EQ(Configuration()->put_Framing(E3FramingFramed), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    // While running, a valid framing is refused as read-only but an invalid one as an invalid
    // argument, so the set is checked ahead of the state.
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EE3Framing>(2)), kInvalidArgument) << "the set first";
    EXPECT_EQ(Framing(), 0);
}

TEST_F(E3TxTest, TheFramingDecidesTheTypesAndTheSpareBit) {
    JoinAndMount();
    DbE3Injection& injection = host.GetInjection();
    struct Row {
        EE3Framing framing;
        V alarms;
        V errors;
        HRESULT set_error;
        std::uint32_t spare;
    };
    // Unframed leaves AIS as the sole alarm and no error type; framed allows the three alarms and
    // FAS. Going from unframed to framed also shows that the sets grow back.
    const Row rows[] = {{E3FramingUnframed, {0}, {}, kInvalidArgument, NA}, {E3FramingFramed, {0, 1, 2}, {0}, S_OK, ED}};
    for (const Row& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(AlarmTypes(), row.alarms) << row.framing;
        for (EErrorGenerationMode mode : {ErrorGenerationModeManual, ErrorGenerationModeAutomated}) {
            EXPECT_EQ(ErrorTypes(mode), row.errors) << row.framing;
            EXPECT_EQ(Injection()->SetErrorType(mode, E3ErrorTypeFas), row.set_error) << row.framing;
        }
        EXPECT_EQ(State(injection, "SpareBitG751"), row.spare) << row.framing;
        EXPECT_EQ(State(injection, "SpareBitG751Mask"), ED) << "no rule for the mask";
    }
    // The loop ended on the framed row, so the spare bit and LOF are both accepted here.
    EXPECT_EQ(Injection()->put_SpareBitG751(0), S_OK);
    ASSERT_EQ(Injection()->put_AlarmType(E3AlarmTypeLof), S_OK);
    application.platform.Take();
    // LOF (2) is not in the unframed set {0}, so the alarm type falls back to AIS, and that change
    // sends one Injection message.
    ASSERT_EQ(Configuration()->put_Framing(E3FramingUnframed), S_OK);
    EE3AlarmType alarm{};
    ASSERT_EQ(Injection()->get_AlarmType(&alarm), S_OK);
    EXPECT_EQ(alarm, E3AlarmTypeAis);
    EXPECT_EQ(Sent("Injection"), 1) << "the alarm type left its set";
    EXPECT_EQ(Injection()->put_SpareBitG751(1), kReadOnly) << "unframed";
    EXPECT_EQ(Error(), "Cannot edit this attribute");
}

TEST_F(E3TxTest, FasErrorsRunFrom1e9To1e2AndNeverContinuously) {
    JoinAndMount();
    // Both ends of the range are accepted: 1e-9 and 1e-2. The next decade down, 1e-10, is refused.
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(1e-9), S_OK);
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(0.01), S_OK);
    EXPECT_NE(Injection()->put_AutomatedErrorRate(1e-10), S_OK) << "the base allows it, FAS does not";
    EXPECT_EQ(Error(), "Invalid automated error rate");
    EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA);
}

TEST_F(E3TxTest, TheSpareBitIsBoundedReadThroughItsMaskAndModesAreChecked) {
    JoinAndMount();
    // The values lie just outside the range 0 to 1 on either side. The spare bit has its own error
    // text, unlike the general one for a framing.
    for (LONG bad : {2, -1}) {
        EXPECT_EQ(Injection()->put_SpareBitG751(bad), kInvalidArgument) << bad;
        EXPECT_EQ(Error(), "Invalid spare bit");
    }
    DbE3Injection& injection = host.GetInjection();
    const std::pair<std::uint8_t, LONG> masks[] = {{1, 1}, {0, 0}};
    for (const auto& [mask, read] : masks) {
        // The bit is put as 1 in both passes and the mask is then written into the record, so the
        // mask alone makes the reading 1 or 0. The mask getter returns the mask as stored.
        ASSERT_EQ(Injection()->put_SpareBitG751(1), S_OK);
        Member<std::uint8_t>(injection, "SpareBitG751Mask").Set(mask);
        LONG value = -1;
        ASSERT_EQ(Injection()->get_SpareBitG751(&value), S_OK);
        EXPECT_EQ(value, read) << int(mask);
        ASSERT_EQ(Injection()->get_SpareBitG751Mask(&value), S_OK);
        EXPECT_EQ(value, mask);
    }
    EE3ErrorType type{};
    CComPtr<IErrorTypeList> list;
    // The three methods that take a mode refuse an unknown one with the same text. The error type
    // given to SetErrorType is a valid one when framed, so the mode is what it refuses.
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    EXPECT_EQ(Injection()->SetErrorType(static_cast<EErrorGenerationMode>(-1), E3ErrorTypeFas), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    EXPECT_EQ(Injection()->GetAvailableErrorTypes(static_cast<EErrorGenerationMode>(5), &list.p), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
}

TEST_F(E3TxTest, BoundsAndMembersAsAClientSeesThem) {
    JoinAndMount();
    struct Bound {
        const char16_t* member;
        IBaseObject* object;
        LONG minimum, maximum;
    };
    // The table below holds raw pointers, so these two smart pointers keep the objects alive while
    // it is used.
    CComPtr<IE3Injection> injection = Injection();
    CComPtr<IE3ConfigurationTx> configuration = Configuration();
    // The spare bit reports its own range, but Framing reports the full range of its byte, 0 to
    // 255, and not its valid set. A client learns the framings it may put from
    // GetAvailableFramings.
    const Bound bounds[] = {{u"SpareBitG751", injection, 0, 1}, {u"Framing", configuration, 0, 255}};
    for (const Bound& bound : bounds) {
        CComVariant minimum, maximum;
        ASSERT_EQ(bound.object->GetMemberMinValue(CComBSTR(bound.member), &minimum), S_OK);
        ASSERT_EQ(bound.object->GetMemberMaxValue(CComBSTR(bound.member), &maximum), S_OK);
        EXPECT_EQ(minimum.vt, VT_I4);
        EXPECT_EQ(minimum.lVal, bound.minimum);
        EXPECT_EQ(maximum.lVal, bound.maximum);
    }
    EXPECT_EQ(MemberNames(injection), (std::vector<std::string>{"AlarmGenerationStatus", "AlarmType", "AmountOfManualErrors",
                                               "AutomatedErrorContinuousModeStatus", "AutomatedErrorGenerationStatus",
                                               "AutomatedErrorRate", "AutomatedErrorType", "ManualErrorType",
                                               "SendManualError", "SpareBitG751", "SpareBitG751Mask"}));
}

TEST_F(E3TxTest, MountEntersTwoKeysUnmountRemovesThemAndANewPathReplacesTheOld) {
    EXPECT_FALSE(Configuration());
    JoinAndMount();
    EXPECT_TRUE(Configuration());
    EXPECT_TRUE(Injection());
    // The second mount has no unmount before it, so it is the mount itself that removes the keys
    // of the earlier path.
    const std::string other = "/Pirrow/Test[@id='1']/BNC[@id='1']/E3/";
    host.Mount(other, 0);
    EXPECT_FALSE(Configuration()) << "the earlier path's keys go first";
    EXPECT_TRUE(Lookup<IE3Injection>("Injection", other));
    host.Unmount();
    EXPECT_FALSE(Lookup<IE3Injection>("Injection", other));
    EXPECT_FALSE(Lookup<IE3ConfigurationTx>("Configuration", other));
}

}  // namespace
