/*
 * Drives the TU-3 transmit host through the Injection and OhInjection interfaces and checks the
 * database objects behind them. Each test joins and mounts before the helpers look the two objects
 * up by key. The two share state: the trace switch on Injection decides whether J1 may be written
 * on OhInjection, and a write of C2 moves the path signal label. application.platform records what
 * is sent, and Take() hands that record out and empties it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"

namespace {

using namespace path_testing;
using namespace state_codes;

class Tu3TxTest : public PathTest<TestAppFgTu3TxHost> {
protected:
    CComPtr<ITu3Injection> Injection() { return Find<ITu3Injection>("Injection"); }
    CComPtr<ITu3OhInjection> Overhead() { return Find<ITu3OhInjection>("OhInjection"); }
    LONG Byte(EPathOhByte byte) { return ByteOf(Overhead(), byte); }
    LONG Label() { return LabelOf<EPathSignalLabelSdh>(Overhead()); }
    std::string Trace(ETraceFormat format) { return TraceOf(Injection(), format); }
};

TEST_F(Tu3TxTest, TheListsFollowTheStandard) {
    const struct {
        std::uint8_t standard;
        std::size_t labels;
        std::vector<LONG> alarms;
    } cases[] = {{3, 22, {0, 1, 2, 3, 4, 6, 10}}, {4, 48, {0, 1, 2, 3, 4, 6, 9, 10}}, {0, 20, {0, 1, 2, 3, 4, 6, 10}}};
    for (const auto& c : cases) {
        JoinAndMount(16, c.standard);
        IPathSignalLabelList* labels = nullptr;
        ASSERT_EQ(Overhead()->GetAvailablePathSignalLabels(&labels), S_OK);
        EXPECT_EQ(Values(labels).size(), c.labels) << int(c.standard);
        IAlarmTypeList* alarms = nullptr;
        ASSERT_EQ(Injection()->GetAvailableAlarmTypes(&alarms), S_OK);
        EXPECT_EQ(Values(alarms), c.alarms) << int(c.standard);
        host.Unmount();
        host.LeaveTestStructure();
    }
    JoinAndMount(16, 3);
    EXPECT_EQ(Answered(Injection()->put_AlarmType(PathAlarmTypeTim)).description, "Invalid value");
    EPathAlarmType type{};
    Injection()->get_AlarmType(&type);
    EXPECT_EQ(type, PathAlarmTypeAis);
}

TEST_F(Tu3TxTest, ATraceGoesToThePresentFormatCutToItsLength) {
    JoinAndMount(16, 3);
    CComPtr<ITu3Injection> injection = Injection();
    EXPECT_EQ(Trace(TraceFormat64Byte), DbBasePathInjection::kDefaultTrace64);  // the mount's default
    // Leaves and rejoins without unmounting, so the Injection pointer taken above stays in use
    // while the default text changes to the low-order one.
    host.LeaveTestStructure();
    host.JoinTestStructure(&handler);  // own Mapping 16: the low-order text
    EXPECT_EQ(Trace(TraceFormat64Byte), DbBasePathInjection::kDefaultLowOrderTrace64);
    EXPECT_EQ(Answered(injection->SetTrace(TraceFormat16Byte, Wide("x"))).result, kReadOnly);  // the trace is off
    ASSERT_EQ(injection->put_TraceStatus(1), S_OK);  // only VARIANT_TRUE is true
    EXPECT_FALSE(host.GetInjection().TraceStatus().GetValue());
    ASSERT_EQ(injection->put_TraceStatus(VARIANT_TRUE), S_OK);

    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-*/=()&%$";
    // The format passed in does not choose the target. The present format is still the 16 byte
    // one, so the text lands there, cut from 40 to 15 characters, and the 64 byte text keeps its
    // default.
    ASSERT_EQ(injection->SetTrace(TraceFormat64Byte, Wide(text.substr(0, 40))), S_OK);
    EXPECT_EQ(Trace(TraceFormat16Byte), text.substr(0, 15));
    EXPECT_EQ(Trace(TraceFormat64Byte), DbBasePathInjection::kDefaultLowOrderTrace64);
    EXPECT_FALSE(host.GetInjection().UseDefaultTrace().GetValue());
    EXPECT_EQ(Bound(injection, "Trace16", true), 15);

    ASSERT_EQ(injection->put_TraceFormat(TraceFormat64Byte), S_OK);
    // The same the other way round: the 16 byte format is named, but the 70 characters go to the
    // 64 byte trace and are cut to 62, which are exactly the letters and digits of the text.
    ASSERT_EQ(injection->SetTrace(TraceFormat16Byte, Wide(text.substr(0, 70))), S_OK);
    EXPECT_EQ(Trace(TraceFormat64Byte), text.substr(0, 62));
    EXPECT_EQ(Bound(injection, "Trace64", true), 62);
    EXPECT_EQ(Bound(injection, "Trace64", false), 0);

    // A tab and a character above 0x7F each cause the whole text to be refused, and the text
    // stored before stays. The blank that opens the message is part of what is compared.
    for (const std::string& refused : {std::string("a\tb"), std::string("caf\xE9")}) {
        const Answer answer = Answered(injection->SetTrace(TraceFormat64Byte, Wide(refused)));
        EXPECT_EQ(answer.result, kInvalidArgument);
        EXPECT_EQ(answer.description, " Trace is not T50 compliant.");
        EXPECT_EQ(Trace(TraceFormat64Byte), text.substr(0, 62));
    }
    BSTR none = nullptr;
    EXPECT_EQ(Answered(injection->GetTrace(static_cast<ETraceFormat>(2), &none)).description, "Invalid value");
}

TEST_F(Tu3TxTest, EveryErrorTypeMethodRefusesAnUnknownMode) {
    JoinAndMount(16, 3);
    CComPtr<ITu3Injection> injection = Injection();
    const auto mode = static_cast<EErrorGenerationMode>(2);
    IErrorTypeList* types = nullptr;
    EPathErrorType type{};
    for (const HRESULT result : {injection->GetAvailableErrorTypes(mode, &types), injection->GetErrorType(mode, &type),
                                 injection->SetErrorType(mode, PathErrorTypeRei)})
        EXPECT_EQ(result, kInvalidArgument);
    // The null check on types has to come before the valid call below, which fills it.
    EXPECT_EQ(Answered(injection->GetAvailableErrorTypes(mode, &types)).description, "Unknown error injection mode");
    EXPECT_EQ(types, nullptr);
    ASSERT_EQ(injection->GetAvailableErrorTypes(ErrorGenerationModeAutomated, &types), S_OK);
    EXPECT_EQ(Values(types), (std::vector<LONG>{0, 1}));
}

TEST_F(Tu3TxTest, C2CarriesTheLabelAndTheOtherBytesFollowTheirRules) {
    JoinAndMount(16, 3);
    CComPtr<ITu3OhInjection> overhead = Overhead();
    EXPECT_EQ(Byte(PathOhByteG1), 2);
    // Empties the record of earlier sends, so the two counted below come from the one C2 write.
    application.platform.Take();
    ASSERT_EQ(overhead->SetOhByte(PathOhByteC2, 0x30), S_OK);
    EXPECT_EQ(application.platform.Take().size(), 2u);
    // The byte keeps the 0x30 written while the label reads 6, so the label is derived from the
    // byte and is not a plain copy. 0x1B gives the same number for both.
    EXPECT_EQ(Byte(PathOhByteC2), 0x30);
    EXPECT_EQ(Label(), 6);
    ASSERT_EQ(overhead->SetOhByte(PathOhByteC2, 0x1B), S_OK);
    EXPECT_EQ(Byte(PathOhByteC2), 0x1B);
    EXPECT_EQ(Label(), 0x1B);
    // 0x141 is cut to its low byte, 0x41, and not refused, although the maximum reported below is
    // 255.
    ASSERT_EQ(overhead->SetOhByte(PathOhByteJ1, 0x141), S_OK);
    EXPECT_EQ(Byte(PathOhByteJ1), 0x41);
    EXPECT_EQ(Answered(overhead->SetOhByte(PathOhByteB3, 1)).result, kReadOnly);
    // J1 is the byte that carries the path trace, so it accepted a write while the trace was off
    // and turns read-only once it is on.
    ASSERT_EQ(Injection()->put_TraceStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Answered(overhead->SetOhByte(PathOhByteJ1, 1)).result, kReadOnly);
    EXPECT_EQ(Answered(overhead->SetOhByte(static_cast<EPathOhByte>(9), 1)).description, "Invalid value");
    EXPECT_EQ(Bound(overhead, "OhByteJ1", false), 0);
    EXPECT_EQ(Bound(overhead, "OhByteJ1", true), 255);
    ASSERT_EQ(overhead->RestoreDefaultOhBytes(), S_OK);
    // Restoring gives G1 the value 1, not the 2 it had after the mount, and takes the label back
    // to 0 together with C2.
    EXPECT_EQ(Byte(PathOhByteG1), 1);
    EXPECT_EQ(Byte(PathOhByteC2), 0);
    EXPECT_EQ(Label(), 0);
}

// A C2 write the byte refuses leaves the label and sends nothing.
TEST_F(Tu3TxTest, ARefusedC2WriteChangesNothing) {
    JoinAndMount(16, 3);
    // Sets the state on the database member itself, so the refusal comes from C2 alone and not
    // from the label.
    host.GetOhInjection().OhByte(PathOhByteC2).SetState(ObjectStateReadOnly);
    application.platform.Take();
    EXPECT_EQ(Answered(Overhead()->SetOhByte(PathOhByteC2, 0x30)).result, kReadOnly);
    EXPECT_TRUE(application.platform.Take().empty());
    EXPECT_EQ(host.GetOhInjection().PathSignalLabel().GetValue(), 0);
}

TEST_F(Tu3TxTest, ThePayloadBelowGivesTheLabelAndC2) {
    JoinAndMount(16, 3);
    for (const auto& [mapping, label] : {std::pair{40, 0x04}, std::pair{43, 0x04}, std::pair{44, 0x12}, std::pair{48, 0xFE}}) {
        host.AddChildApplication(&Child(static_cast<std::uint8_t>(mapping)));
        EXPECT_EQ(Label(), label) << mapping;
        EXPECT_EQ(Byte(PathOhByteC2), label) << mapping;
    }
    try {
        host.AddChildApplication(&Child(41));
        ADD_FAILURE();
    } catch (const ExceptionBase& refused) {
        EXPECT_EQ(refused.GetHResult(), kNotSupported);
        EXPECT_STREQ(refused.what(), "TestAppFgTu3TxHost::Lower layer mapping not supported");
    }
    EXPECT_EQ(Label(), 0xFE);
    host.RemoveChildApplication(&Child(44));
    EXPECT_EQ(Label(), 0);
    EXPECT_EQ(Byte(PathOhByteC2), 0);
}

TEST_F(Tu3TxTest, EachClassAnswersItsOwnChainAndNothingOnceUnbound) {
    JoinAndMount(16, 3);
    IUnknown* answered = nullptr;
    EXPECT_EQ(Overhead()->QueryInterface(IBasePathInjection::iid, reinterpret_cast<void**>(&answered)), E_NOINTERFACE);
    CComPtr<ITu3Injection> injection = Injection();
    for (const IID& iid : {IBasePathInjection::iid, IBaseInjection::iid, IBaseObject::iid}) {
        ASSERT_EQ(injection->QueryInterface(iid, reinterpret_cast<void**>(&answered)), S_OK);
        EXPECT_EQ(answered, static_cast<IUnknown*>(injection.p));
        answered->Release();
    }
    CComPtr<ITu3OhInjection> overhead = Overhead();
    host.Unmount();
    // The two client references keep the COM objects alive past the host, but nothing is bound to
    // them any more, so the calls below answer E_POINTER. SetTrace() does so with a null text as
    // well.
    TearDownHost();
    LONG value = 0;
    EXPECT_EQ(overhead->GetOhByte(PathOhByteJ1, &value), E_POINTER);
    EXPECT_EQ(injection->SetTrace(TraceFormat16Byte, nullptr), E_POINTER);
}

}  // namespace
