/*
 * Checks the error rate limit as a plain function, then the low-order path transmitter through its
 * COM objects. The tests mount the host, act as a client or as the payload below, and compare the
 * stored members with what went out. The platform double collects what is sent, and Take empties
 * it, so a test calls Take just before the step whose messages it counts. The trace, the J2 byte,
 * the V5 byte and the label depend on one another, and much of the file follows one of them while
 * another changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"
#include "platform/win/debug_output.h"

namespace {

using namespace path_testing;
using namespace state_codes;

class LpTxTest : public PathTest<TestAppFgLpTxHost> {
protected:
    CComPtr<ILopInjection> Injection() { return Find<ILopInjection>("Injection"); }
    CComPtr<ILowOrderOhInjection> Overhead() { return Find<ILowOrderOhInjection>("OhInjection"); }
    LONG Byte(ELowOrderOhByte byte) { return ByteOf(Overhead(), byte); }
    LONG Label() { return LabelOf<EVtSignalLabelSdh>(Overhead()); }
    std::string Trace(ETraceFormat format) { return TraceOf(Injection(), format); }
    // Read from the record itself, since the limit is set by the controller and not by a client.
    double Cap() { return host.GetInjection().AutomatedErrorRate().GetMaximum(); }
};

TEST(LpErrorRateCapTest, TheCapFollowsTheContainerOfTheMapping) {
    const struct {
        std::uint8_t mapping;
        double bip;
        double rei;
    } cases[] = {{19, 0.0024, 0.0012},   {37, 0.0024, 0.0012},   {5, 0.0024, 0.0012},  {18, 0.0017, 0.00089},
                 {36, 0.0017, 0.00089},  {17, 0.00058, 0.00029}, {35, 0.00058, 0.00029}};
    // The comparison is exact, so the cut has to give the very double of the literal. For Mapping
    // 17, 2 / 856 * 0.25 = 0.000584... becomes 0.00058, and half of that rate, 0.000292...,
    // becomes 0.00029.
    for (const auto& c : cases) {
        EXPECT_EQ(LpErrorRateCap(c.mapping, LopErrorTypeBip), c.bip) << int(c.mapping);
        EXPECT_EQ(LpErrorRateCap(c.mapping, LopErrorTypeRei), c.rei) << int(c.mapping);
    }
    EXPECT_FALSE(LpErrorRateCap(16, LopErrorTypeBip));
    EXPECT_THROW(LpErrorRateCap(18, 2), ExceptionInvalidArgumentError);
}

TEST_F(LpTxTest, TheAutomatedRateIsCappedAndSentAndMapping16LeavesItAsItIs) {
    JoinAndMount(18, 3);
    EXPECT_EQ(Cap(), 0.0017);
    // Chosen to lie under the BIP limit of 0.0017 but over the REI limit of 0.00089, so the change
    // of type must pull the value down as well.
    host.GetInjection().AutomatedErrorRate().SetValue(0.001);
    application.platform.Take();
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, LopErrorTypeRei), S_OK);
    EXPECT_EQ(Cap(), 0.00089);
    EXPECT_EQ(host.GetInjection().AutomatedErrorRate().GetValue(), 0.00089);
    EXPECT_GE(application.platform.Take().size(), 2u);  // the type, then the new cap

    host.Unmount();
    host.LeaveTestStructure();
    // Emptied before the join, because the message counted below may come as soon as Mapping 16 is
    // in place.
    quor::win::clear_trace();
    JoinAndMount(16, 3);
    EXPECT_EQ(Cap(), 0.00089);
    ASSERT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, LopErrorTypeBip), S_OK);
    // Under Mapping 18 this type would raise the limit to 0.0017; with no frame size, the earlier
    // limit stays.
    EXPECT_EQ(Cap(), 0.00089);
    int traced = 0;
    for (const std::string& line : quor::win::trace_lines()) traced += line.find("no frame size") != std::string::npos;
    // Joining and the new error type both bring updates, but only the first one without a frame
    // size is traced.
    EXPECT_EQ(traced, 1);
}

TEST_F(LpTxTest, TheInjectionOffersItsTypesAndRefusesOthers) {
    JoinAndMount(18, 3);
    CComPtr<ILopInjection> injection = Injection();
    IAlarmTypeList* alarms = nullptr;
    ASSERT_EQ(injection->GetAvailableAlarmTypes(&alarms), S_OK);
    EXPECT_EQ(Values(alarms), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 9}));
    // 7 and 8 are TIM and PLM, which the transmitter does not offer; 10 is past the last alarm
    // type.
    for (LONG refused : {7, 8, 10})
        EXPECT_EQ(Answered(injection->put_AlarmType(static_cast<ELopAlarmType>(refused))).description, "Invalid value");
    const auto mode = static_cast<EErrorGenerationMode>(2);
    IErrorTypeList* types = nullptr;
    ELopErrorType type{};
    // All three calls are made while the list is built, before the first result is checked.
    for (const HRESULT result : {injection->GetAvailableErrorTypes(mode, &types), injection->GetErrorType(mode, &type),
                                 injection->SetErrorType(mode, LopErrorTypeRei)})
        EXPECT_EQ(result, kInvalidArgument);
}

TEST_F(LpTxTest, ATraceGoesToThePresentFormatAndAFormatChangeSendsTwice) {
    JoinAndMount(18, 3);
    CComPtr<ILopInjection> injection = Injection();
    EXPECT_EQ(State(host.GetInjection(), "Trace16"), NA);
    EXPECT_EQ(Answered(injection->SetTrace(TraceFormat16Byte, Wide("x"))).result, kReadOnly);
    // VARIANT_TRUE is -1, so a plain 1 is not the same value: the call succeeds, but the status
    // stays false.
    ASSERT_EQ(injection->put_TraceStatus(1), S_OK);
    EXPECT_FALSE(host.GetInjection().Get(LayerMemberOf<DbData<bool>>(kLpInjectionMembers, "TraceStatus")).GetValue());
    ASSERT_EQ(injection->put_TraceStatus(VARIANT_TRUE), S_OK);

    const std::string text(70, 'q');
    // The argument names the 64-byte format while the 16-byte one is present. The 40 characters go
    // to the present one and are cut to 15, and the 64-byte trace keeps its message.
    ASSERT_EQ(injection->SetTrace(TraceFormat64Byte, Wide(text.substr(0, 40))), S_OK);
    EXPECT_EQ(Trace(TraceFormat16Byte), text.substr(0, 15));
    EXPECT_EQ(Trace(TraceFormat64Byte), "QUOR SONET/SDH Analyzer low order path trace test message");
    EXPECT_EQ(Bound(injection, "Trace16", true), 15);
    application.platform.Take();
    ASSERT_EQ(injection->put_TraceFormat(TraceFormat64Byte), S_OK);
    EXPECT_EQ(application.platform.Take().size(), 2u);
    // Now the other way round: the argument says 16 bytes, the present format is 64, and the 70
    // characters are cut to 62.
    ASSERT_EQ(injection->SetTrace(TraceFormat16Byte, Wide(text)), S_OK);
    EXPECT_EQ(Trace(TraceFormat64Byte), text.substr(0, 62));
    EXPECT_EQ(Bound(injection, "Trace64", true), 62);
    // The character 0xE9 lies outside the 7-bit T.50 set, so the whole text is refused and the
    // former trace stays.
    const Answer refused = Answered(injection->SetTrace(TraceFormat64Byte, Wide("\xE9t\xE9")));
    EXPECT_EQ(refused.description, " Trace is not T50 compliant.");
    EXPECT_EQ(Trace(TraceFormat64Byte), text.substr(0, 62));
    BSTR none = nullptr;
    EXPECT_EQ(Answered(injection->GetTrace(static_cast<ETraceFormat>(2), &none)).description, "Invalid value");
}

TEST_F(LpTxTest, V5CarriesTheLabelAndJ2IsTheTracesWhileItIsSent) {
    JoinAndMount(18, 3);
    CComPtr<ILowOrderOhInjection> overhead = Overhead();
    host.GetOhInjection().OhByte(LowOrderOhByteV5).SetValue(0x3F);
    // The label fills bits 1 to 3 of V5 and leaves the others alone: 0x3F without 0x0E is 0x31,
    // and label 2 shifted up by one adds 0x04, giving 0x35.
    host.GetOhInjection().SetPathSignalLabel(2);
    EXPECT_EQ(Byte(LowOrderOhByteV5), 0x35);
    EXPECT_EQ(Label(), 2);

    application.platform.Take();
    // It works backwards too: 0x0A shifted down by one is 5, which becomes the label.
    ASSERT_EQ(overhead->SetOhByte(LowOrderOhByteV5, 0x0A), S_OK);
    EXPECT_EQ(Label(), 5);
    EXPECT_EQ(application.platform.Take().size(), 2u);
    ASSERT_EQ(overhead->put_PathSignalLabel(VtSignalLabelSdh_3), S_OK);
    EXPECT_EQ(Byte(LowOrderOhByteV5), 0x06);

    application.platform.Take();
    // V5 holds 0 to 63 and J2 0 to 255, so 64 is one above the first range and -1 one below the
    // second.
    for (const auto& [byte, value] : {std::pair{LowOrderOhByteV5, 64L}, std::pair{LowOrderOhByteJ2, -1L}}) {
        const Answer refused = Answered(overhead->SetOhByte(byte, value));
        EXPECT_EQ(refused.result, kInvalidArgument);
        EXPECT_EQ(refused.description, "Invalid Byte value");
    }
    EXPECT_EQ(Byte(LowOrderOhByteV5), 0x06);
    EXPECT_TRUE(application.platform.Take().empty());
    // An unknown byte gets a different message from a known byte with a bad value.
    EXPECT_EQ(Answered(overhead->SetOhByte(static_cast<ELowOrderOhByte>(4), 1)).description, "Invalid value");
    EXPECT_EQ(Bound(overhead, "OhByteV5", true), 63);
    EXPECT_EQ(Bound(overhead, "OhByteJ2", true), 255);

    ASSERT_EQ(overhead->SetOhByte(LowOrderOhByteJ2, 255), S_OK);
    // Sending the trace makes J2 unavailable to the client, though it was writable a line earlier.
    // Z6N2 stays writable, and J2 comes back once the trace is off.
    ASSERT_EQ(Injection()->put_TraceStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Answered(overhead->SetOhByte(LowOrderOhByteJ2, 1)).description, "Cannot edit this attribute");
    EXPECT_EQ(overhead->SetOhByte(LowOrderOhByteZ6N2, 1), S_OK);
    ASSERT_EQ(Injection()->put_TraceStatus(VARIANT_FALSE), S_OK);
    EXPECT_EQ(overhead->SetOhByte(LowOrderOhByteJ2, 1), S_OK);
    ASSERT_EQ(overhead->RestoreDefaultOhBytes(), S_OK);
    EXPECT_EQ(Byte(LowOrderOhByteZ7Z4), 1);
    EXPECT_EQ(Label(), 0);
}

// A V5 whose label the set refuses stores nothing and sends nothing.
TEST_F(LpTxTest, ARefusedV5LabelChangesNothing) {
    JoinAndMount(18, 3);
    // Only the label is locked, not V5. The refusal must therefore come from the label 5 that 0x0A
    // carries, and it has to come before V5 is stored.
    host.GetOhInjection().PathSignalLabel().SetState(ObjectStateReadOnly);
    application.platform.Take();
    EXPECT_EQ(Answered(Overhead()->SetOhByte(LowOrderOhByteV5, 0x0A)).result, kReadOnly);
    EXPECT_EQ(host.GetOhInjection().OhByte(LowOrderOhByteV5).GetValue(), 0);
    EXPECT_TRUE(application.platform.Take().empty());
}

TEST_F(LpTxTest, ThePayloadBelowGivesTheLabel) {
    JoinAndMount(18, 3);
    // 38 and 45 lie just outside the range 39 to 44 and fall back to 0.
    const std::pair<std::uint8_t, LONG> cases[] = {{40, 2}, {38, 0}, {39, 2}, {44, 2}, {45, 0}, {48, 6}};
    for (const auto& [mapping, label] : cases) {
        host.AddChildApplication(&Child(mapping));
        EXPECT_EQ(Label(), label) << int(mapping);
        // The label is also read out of V5 itself, so the byte and the label member cannot drift
        // apart unnoticed.
        EXPECT_EQ(LabelOfV5(static_cast<std::uint8_t>(Byte(LowOrderOhByteV5))), label) << int(mapping);
    }
    host.RemoveChildApplication(&Child(48));
    EXPECT_EQ(Label(), 0);
    // Six payloads were added and one removed, yet none is left: each new payload takes the place
    // of the one before.
    EXPECT_TRUE(host.GetChildApplications().empty());
}

}  // namespace
