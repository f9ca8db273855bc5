/*
 * Tests the DS3 transmitter through its COM interfaces, its records and the messages it sends. The
 * framing leads: a carried child narrows it, and the framing in turn decides the alarm and error
 * types, whose automated error type sets the range of the error rate. Tests that count messages
 * first call Take on the platform, so that sends made while preparing are not counted.
 * JoinAndMount comes before the puts, because the reset at mount fills the lists of valid values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using V = std::vector<LONG>;

// Wraps the COM calls in helpers that return plain numbers and lists, so that tests compare values
// in one line. Each helper looks its interface up again and checks that the call succeeded.
class Ds3TxTest : public PdhComTest<TestAppDs3TxHost> {
protected:
    // As the test tree places a DS3 (40) of a DSn standard (5).
    void JoinAndMount() { SectionComTest::JoinAndMount(40, 5); }
    CComPtr<IDs3ConfigurationTx> Configuration() { return Lookup<IDs3ConfigurationTx>("Configuration"); }
    CComPtr<IDs3Injection> Injection() { return Lookup<IDs3Injection>("Injection"); }
    V Framings() { return FramingsOf(Configuration().p); }
    LONG Framing() {
        EDs3Framing framing{};
        EXPECT_EQ(Configuration()->get_Framing(&framing), S_OK);
        return framing;
    }
    V AlarmTypes() { return AlarmTypesOf(Injection().p); }
    V ErrorTypes(EErrorGenerationMode mode) { return ErrorTypesOf(Injection().p, mode); }
    LONG ErrorType(EErrorGenerationMode mode) {
        EDs3ErrorType type{};
        EXPECT_EQ(Injection()->GetErrorType(mode, &type), S_OK);
        return type;
    }
    // Asks for the limit through the general member call, which answers in a VARIANT; dblVal is
    // read directly, so the limit has to arrive as a double.
    double RateMaximum() {
        CComVariant maximum;
        EXPECT_EQ(Injection()->GetMemberMaxValue(CComBSTR(u"AutomatedErrorRate"), &maximum), S_OK);
        return maximum.dblVal;
    }
    // Manual and automated injection keep separate error types, so tests on types run through both
    // modes.
    static constexpr EErrorGenerationMode kModes[] = {ErrorGenerationModeManual, ErrorGenerationModeAutomated};
};

TEST_F(Ds3TxTest, BeforeTheFirstResetNoFramingIsValidAndMountOffersAllThree) {
    DbDs3ConfigurationTx& configuration = host.GetConfiguration();
    auto& framing = Member<std::uint8_t>(configuration, "Framing");
    EXPECT_EQ(framing.GetValue(), 2);
    // The list of valid values is empty until a reset fills it, so even the default 2 is refused.
    for (std::uint8_t value : {0, 1, 2})
        EXPECT_EQ(std::get<0>(db_testing::Refusal([&] { framing.Validate(value); })), kInvalidArgument) << int(value);
    JoinAndMount();
    EXPECT_EQ(Framings(), (V{0, 1, 2}));
    EXPECT_EQ(Framing(), Ds3FramingCBitParity);

    // Moves the framing off its default, otherwise the second mount would have nothing visible to
    // reset.
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingM13), S_OK);
    host.Mount(kPath, 0);
    EXPECT_EQ(Framing(), Ds3FramingCBitParity) << "a second mount resets it";
    EXPECT_EQ(Framings(), (V{0, 1, 2}));
}

TEST_F(Ds3TxTest, ADs1OrE1ChildAllowsOnlyTheFramedFramingsAndAnyOtherChildAllThree) {
    JoinAndMount();
    // Mappings 39 and 41 are in the child rule and 42 is not. The fields are the framings offered,
    // the framing afterwards and the number of configuration messages sent.
    const struct {
        std::uint8_t mapping;
        V framings;
        LONG framing;
        int sent;
    } children[] = {{39, {1, 2}, Ds3FramingM13, 1}, {41, {1, 2}, Ds3FramingM13, 1}, {42, {0, 1, 2}, 0, 0}};
    for (const auto& child : children) {
        // Each round starts from 0, the value the rule excludes. With 39 it moves to 1 and is sent
        // once; with 42 it stays 0 and nothing is sent.
        ASSERT_EQ(Configuration()->put_Framing(Ds3FramingUnframed), S_OK);
        // Drops the message of the put above, so that the count covers the child's effect alone.
        application.platform.Take();
        PdhChild carried(application, owner, child.mapping);
        host.AddChildApplication(&carried);
        EXPECT_EQ(Framings(), child.framings) << int(child.mapping);
        EXPECT_EQ(Framing(), child.framing) << int(child.mapping);
        EXPECT_EQ(Sent("Configuration"), child.sent) << int(child.mapping);
        if (child.sent) {
            EXPECT_EQ(Configuration()->put_Framing(Ds3FramingUnframed), kInvalidArgument);
            EXPECT_EQ(Error(), "Invalid value");
        }
        host.RemoveChildApplication(&carried);
        EXPECT_EQ(Framings(), (V{0, 1, 2})) << int(child.mapping);
        // Removing the child widens the list to 0, 1, 2 again but does not bring back the earlier
        // value: after 39 the framing stays 1.
        EXPECT_EQ(Framing(), child.framing) << "kept";
    }
}

// The child arrives while the record is read-only, so its rule has to wait; the list and the value
// 0 stay as they were.
TEST_F(Ds3TxTest, WhileTheTestRunsAChildNarrowsNothingUntilTheRecordIsEditableAgain) {
    JoinAndMount();
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingUnframed), S_OK);
    SetRunning(true);
    PdhChild ds1(application, owner, 39);
    host.AddChildApplication(&ds1);
    EXPECT_EQ(Framings(), (V{0, 1, 2}));
    EXPECT_EQ(Framing(), Ds3FramingUnframed);
    EXPECT_EQ(Configuration()->put_Framing(Ds3FramingM13), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    // The value is checked before the editable state: 3 is refused as invalid, while M13, which is
    // in the list, gets as far as the read-only refusal.
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EDs3Framing>(3)), kInvalidArgument) << "the set first";
    application.platform.Take();
    // Stopping makes the record editable and applies the waiting rule: the list becomes {1, 2}, 0
    // moves to 1, and one message goes out.
    SetRunning(false);
    EXPECT_EQ(Framings(), (V{1, 2}));
    EXPECT_EQ(Framing(), Ds3FramingM13);
    EXPECT_EQ(Sent("Configuration"), 1);
    host.RemoveChildApplication(&ds1);
}

TEST_F(Ds3TxTest, TheFramingDecidesTheAlarmAndErrorTypes) {
    JoinAndMount();
    const struct {
        EDs3Framing framing;
        V alarms;
        V errors;
    } rows[] = {{Ds3FramingUnframed, {}, {}}, {Ds3FramingM13, {0, 1, 2, 3}, {1, 2}}, {Ds3FramingCBitParity, {0, 1, 2, 3}, {0, 1, 2, 3}}};
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(AlarmTypes(), row.alarms) << row.framing;
        // The framing table gives the manual and the automated mode the same error list, so one
        // expected list serves both.
        for (EErrorGenerationMode mode : kModes) EXPECT_EQ(ErrorTypes(mode), row.errors) << row.framing << mode;
    }
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingUnframed), S_OK);
    // With unframed both lists are empty, so even types that M13 allows are refused.
    EXPECT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, Ds3ErrorTypeFBit), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(Injection()->put_AlarmType(Ds3AlarmTypeAis), kInvalidArgument);
    EXPECT_EQ(State(host.GetInjection(), "AlarmGenerationStatus"), NA) << "an empty list leaves its group unapplicable";
}

// FEBE, 3, is missing from M13's {1, 2}, so both modes fall to 1, F-bit. The automated type then
// selects the F-bit rate row, and the maximum goes from 2.1e-4 to 0.01. These changes leave in a
// single injection message.
TEST_F(Ds3TxTest, LeavingCBitParityMovesFebeToFBitRaisesTheRateAndSendsOnce) {
    JoinAndMount();
    for (EErrorGenerationMode mode : kModes) ASSERT_EQ(Injection()->SetErrorType(mode, Ds3ErrorTypeFebe), S_OK);
    EXPECT_DOUBLE_EQ(RateMaximum(), 2.1e-4);
    application.platform.Take();
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingM13), S_OK);
    for (EErrorGenerationMode mode : kModes) EXPECT_EQ(ErrorType(mode), Ds3ErrorTypeFBit) << mode;
    EXPECT_DOUBLE_EQ(RateMaximum(), 0.01);
    EXPECT_EQ(Sent("Injection"), 1);
}

TEST_F(Ds3TxTest, TheAutomatedTypeGivesTheRateRangeAndContinuousModeNeverApplies) {
    JoinAndMount();
    // The automated type is still the default C-bit with the range 1e-9 to 2.1e-4, so 1e-3 is too
    // high and 1e-10 below is too low.
    EXPECT_NE(Injection()->put_AutomatedErrorRate(1e-3), S_OK) << "C-bit";
    EXPECT_EQ(Error(), "Invalid automated error rate");
    EXPECT_NE(Injection()->put_AutomatedErrorRate(1e-10), S_OK);
    // F-bit allows up to 0.01, so the rate 1e-3 refused above is now taken.
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, Ds3ErrorTypeFBit), S_OK);
    ASSERT_EQ(Injection()->put_AutomatedErrorRate(1e-3), S_OK) << "F-bit";
    application.platform.Take();
    // P-bit ends at 2.1e-4, so the stored 1e-3 is pulled down to that limit instead of the type
    // being refused.
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, Ds3ErrorTypePBit), S_OK);
    double rate = 0;
    ASSERT_EQ(Injection()->get_AutomatedErrorRate(&rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 2.1e-4) << "clamped";
    EXPECT_EQ(Sent("Injection"), 1) << "the put's own send; the clamp adds none";

    // All four error types stand in the transmitter's not-continuous list, so the status stays
    // unapplicable and its put is refused as read-only whichever type is chosen.
    for (EDs3ErrorType type : {Ds3ErrorTypeCBit, Ds3ErrorTypeFBit, Ds3ErrorTypePBit, Ds3ErrorTypeFebe}) {
        ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, type), S_OK);
        EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA) << type;
        EXPECT_EQ(Injection()->put_AutomatedErrorContinuousModeStatus(VARIANT_TRUE), kReadOnly) << type;
        EXPECT_EQ(Error(), "Cannot edit this attribute");
    }
}

TEST_F(Ds3TxTest, AnUnknownModeIsRefusedAndTheRecordHasTheBaseMembersAlone) {
    JoinAndMount();
    EDs3ErrorType type{};
    // The value 2 is neither the manual nor the automated mode; the get, the list call and the set
    // each have to refuse it.
    EXPECT_EQ(Injection()->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    // Starts non-null, so that null afterwards shows the refused call cleared it.
    IErrorTypeList* list = reinterpret_cast<IErrorTypeList*>(1);
    EXPECT_EQ(Injection()->GetAvailableErrorTypes(static_cast<EErrorGenerationMode>(2), &list), kInvalidArgument);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Injection()->SetErrorType(static_cast<EErrorGenerationMode>(2), Ds3ErrorTypeFBit), kInvalidArgument);
    EXPECT_EQ(Error(), "Unknown error injection mode");
    EXPECT_EQ(MemberNames(Injection()),
              (std::vector<std::string>{"AlarmGenerationStatus", "AlarmType", "AmountOfManualErrors",
                                        "AutomatedErrorContinuousModeStatus", "AutomatedErrorGenerationStatus",
                                        "AutomatedErrorRate", "AutomatedErrorType", "ManualErrorType",
                                        "SendManualError"}));
    // A record no host has reset: its types stand at 0, AIS and C-bit, while the list of valid
    // alarm types is still empty.
    DbDs3Injection fresh(DbObjectIdentifier("Ds3OhTx", "Injection"));
    EXPECT_EQ(fresh.AlarmType().GetValue(), Ds3AlarmTypeAis);
    EXPECT_EQ(fresh.ManualErrorType().GetValue(), Ds3ErrorTypeCBit);
    EXPECT_EQ(fresh.AutomatedErrorType().GetValue(), Ds3ErrorTypeCBit);
    EXPECT_TRUE(fresh.AlarmType().GetValidValues().empty());
}

// The configuration is reset before the injection: an injection reset
// seeing M13 would move its C-bit defaults to F-bit.
TEST_F(Ds3TxTest, AMountResetsTheFramingBeforeTheInjection) {
    JoinAndMount();
    // M13 has to be in force before the mount; starting from C-bit parity, either order of the
    // resets would give the same result.
    ASSERT_EQ(Configuration()->put_Framing(Ds3FramingM13), S_OK);
    host.Mount(kPath, 0);
    EXPECT_EQ(AlarmTypes(), (V{0, 1, 2, 3}));
    // Both modes are read because each keeps its own type: a reset under M13 would leave 1 in
    // them, not 0.
    for (EErrorGenerationMode mode : kModes) {
        EXPECT_EQ(ErrorTypes(mode), (V{0, 1, 2, 3}));
        EXPECT_EQ(ErrorType(mode), Ds3ErrorTypeCBit) << mode;
    }
}

}  // namespace
