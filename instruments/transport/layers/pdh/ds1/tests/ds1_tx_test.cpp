/*
 * Checks the DS1 transmitter's framing and injection through their COM objects, and what each
 * change sends to the recording platform. The framing decides which alarm and error types are
 * valid, and the automated error type in turn decides the rate range and whether continuous mode
 * is available. Tests that count updates empty the platform's messages first, make one change and
 * then count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using V = std::vector<LONG>;

// The manual and automated error types are stored separately, so the framing checks run over both.
constexpr EErrorGenerationMode kModes[] = {ErrorGenerationModeManual, ErrorGenerationModeAutomated};

class Ds1TxTest : public PdhComTest<TestAppDs1TxHost> {
protected:
    CComPtr<IDs1ConfigurationTx> Configuration() { return Lookup<IDs1ConfigurationTx>("Configuration"); }
    CComPtr<IDs1Injection> Injection() { return Lookup<IDs1Injection>("Injection"); }
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    void SetFraming(EDs1Framing framing) { ASSERT_EQ(Configuration()->put_Framing(framing), S_OK); }
    LONG ErrorType(EErrorGenerationMode mode) {
        EDs1ErrorType type{};
        EXPECT_EQ(Injection()->GetErrorType(mode, &type), S_OK);
        return type;
    }
    // Dereferences the looked-up pointer, so the host must be mounted before this is called.
    V ErrorTypes(EErrorGenerationMode mode) { return pdh_testing::ErrorTypes(*Injection(), mode); }
    double Rate() {
        double rate = 0;
        EXPECT_EQ(Injection()->get_AutomatedErrorRate(&rate), S_OK);
        return rate;
    }
};

TEST_F(Ds1TxTest, EsfAtEachMountAThirdFramingIsRefusedAndTheSameOneIsSentAgain) {
    JoinAndMount();
    EXPECT_EQ(pdh_testing::Framings(*Configuration()), (V{0, 1, 2}));
    EDs1Framing framing{};
    ASSERT_EQ(Configuration()->get_Framing(&framing), S_OK);
    EXPECT_EQ(framing, Ds1FramingEsf);
    // 3 is the first value past ESF, the last framing in the list.
    EXPECT_EQ(Configuration()->put_Framing(static_cast<EDs1Framing>(3)), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    // Drops what mounting and the earlier calls sent. Sent empties the messages too, so a second
    // count starts from nothing.
    application.platform.Take();
    SetFraming(Ds1FramingEsf);
    EXPECT_EQ(Sent("Configuration"), 1) << "the same value goes again";
    // Leaves ESF before mounting again, so that finding ESF afterwards proves a reset. SF also
    // moves the automated type to F-bit, which makes the CRC-6 check below meaningful.
    SetFraming(Ds1FramingSf);
    host.Mount(kPath, 0);
    ASSERT_EQ(Configuration()->get_Framing(&framing), S_OK);
    EXPECT_EQ(framing, Ds1FramingEsf);
    EXPECT_EQ(ErrorType(ErrorGenerationModeAutomated), Ds1ErrorTypeCrc6) << "reset under ESF";
}

TEST_F(Ds1TxTest, TheFramingDecidesTheTypesAndALeavingTypeIsSentOnce) {
    // A record outside any application shows the defaults it is constructed with, before a mount
    // could have set them.
    DbDs1Injection fresh(DbObjectIdentifier("Ds1OhTx", "Injection"));
    EXPECT_EQ(fresh.AlarmType().GetValue(), Ds1AlarmTypeAis);
    for (auto* type : {&fresh.ManualErrorType(), &fresh.AutomatedErrorType()}) EXPECT_EQ(type->GetValue(), Ds1ErrorTypeCrc6);
    JoinAndMount();
    for (EErrorGenerationMode mode : kModes) {
        EXPECT_EQ(ErrorType(mode), Ds1ErrorTypeCrc6) << "the defaults";
        EXPECT_EQ(ErrorTypes(mode), (V{0, 1}));
    }
    application.platform.Take();
    // SF has no CRC-6, so both error types fall back to F-bit, yet the two changes go out in a
    // single injection update.
    SetFraming(Ds1FramingSf);
    for (EErrorGenerationMode mode : kModes) {
        EXPECT_EQ(ErrorType(mode), Ds1ErrorTypeFBit);
        EXPECT_EQ(ErrorTypes(mode), (V{0}));
    }
    EXPECT_EQ(Sent("Injection"), 1);
    // RAI is valid under SF but not unframed, where AIS is the one alarm left, so the next framing
    // change has to replace it.
    ASSERT_EQ(Injection()->put_AlarmType(Ds1AlarmTypeRai), S_OK);
    SetFraming(Ds1FramingUnframed);
    EDs1AlarmType alarm{};
    ASSERT_EQ(Injection()->get_AlarmType(&alarm), S_OK);
    EXPECT_EQ(alarm, Ds1AlarmTypeAis);
    EXPECT_EQ(pdh_testing::AlarmTypes(*Injection()), (V{0}));
    for (EErrorGenerationMode mode : kModes) EXPECT_EQ(ErrorTypes(mode), V{});
    // F-bit is still the stored type but is refused, because a new value is checked against the
    // list, now empty. With no valid type to move to, the stored one stays as it was.
    EXPECT_EQ(Injection()->SetErrorType(ErrorGenerationModeManual, Ds1ErrorTypeFBit), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid value");
    EXPECT_EQ(ErrorType(ErrorGenerationModeManual), Ds1ErrorTypeFBit) << "the last stored";
}

TEST_F(Ds1TxTest, TheAutomatedTypeGivesTheRateRangeAndAClampSendsNothingOfItsOwn) {
    JoinAndMount();
    // 0.001 is above the CRC-6 limit of 0.00021 but within the F-bit limit of 0.01, so the refusal
    // comes from the type in force.
    EXPECT_EQ(Injection()->put_AutomatedErrorRate(0.001), kInvalidArgument) << "CRC-6";
    EXPECT_EQ(Error(), "Invalid automated error rate");
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, Ds1ErrorTypeFBit), S_OK);
    // F-bit is listed in kNotContinuous, so the member is NA and a write fails as read-only, not
    // as an invalid value.
    EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA);
    EXPECT_EQ(Injection()->put_AutomatedErrorContinuousModeStatus(VARIANT_TRUE), kReadOnly);
    EXPECT_EQ(Error(), "Cannot edit this attribute");
    // The upper end of the F-bit range is itself accepted, and it leaves a rate that CRC-6 can't
    // keep.
    ASSERT_EQ(Injection()->put_AutomatedErrorRate(0.01), S_OK);
    application.platform.Take();
    // Going back to CRC-6 lowers the stored 0.01 to 0.00021 and makes continuous mode editable
    // again, all within one update.
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, Ds1ErrorTypeCrc6), S_OK);
    EXPECT_EQ(Rate(), 0.00021);
    EXPECT_EQ(Sent("Injection"), 1) << "the type's own update alone";
    EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), ED);
}

// Both limits are accepted, and the nearest values outside them, 0 and 51, are refused.
TEST_F(Ds1TxTest, TheAmountOfManualErrorsRunsFrom1To50) {
    JoinAndMount();
    for (LONG amount : {1, 50}) EXPECT_EQ(Injection()->put_AmountOfManualErrors(amount), S_OK) << amount;
    for (LONG amount : {0, 51}) {
        EXPECT_EQ(Injection()->put_AmountOfManualErrors(amount), kInvalidArgument) << amount;
        EXPECT_EQ(Error(), "Invalid amount of manual error");
    }
    // kDs1InjectionMembers is empty; a member added there would be expected to raise this count.
    EXPECT_EQ(MemberNames(Injection()).size(), 9u) << "the base's members alone";
}

}  // namespace
