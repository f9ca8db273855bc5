/*
 * Drives the transmitter through its COM interfaces as a client would. The fixture joins and
 * mounts the host for a mapping and standard, and each test then finds its objects by their text
 * under the mount path. Values pass from the interface to the database records, and a refusal
 * comes back as a result code: kInvalidArgument for a value that is not accepted, kReadOnly for a
 * member that cannot be edited at present.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "platform/com/ccombstr.h"

namespace {

using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

class RsTxComTest : public SectionComTest<TestAppRsTxHost> {
protected:
    // A missing object comes back as a null pointer while the lookup itself must still answer
    // S_OK, so tests can use the result as a yes or no.
    CComPtr<IRegeneratorSectionInjection> Injection() { return Find<IRegeneratorSectionInjection>("RsInjection"); }
    CComPtr<IRegeneratorSectionOhInjection> Overhead(int timeslot) {
        return Find<IRegeneratorSectionOhInjection>("RsOhInjection[@timeslot='" + std::to_string(timeslot) + "']");
    }
    TestAppRsTxHost& rs = host;
};

TEST_F(RsTxComTest, MountEntersTheObjectsOfTheLinesTimeslotsAndUnmountRemovesThatSet) {
    JoinAndMount(4, 3);
    EXPECT_TRUE(Injection());
    for (int timeslot : {1, 2, 3}) EXPECT_TRUE(Overhead(timeslot)) << timeslot;
    EXPECT_FALSE(Overhead(4));
    EXPECT_FALSE(Find<IDispatch>("RsInjectionFeedback")) << "the feedback has no object";
    // The mapping changes from 3 to 48 timeslots while mounted. Unmount has to remove what Mount
    // entered, so it cannot rely on the mapping of the moment.
    rs.GetAppParam()->SetMapping(2);
    rs.Unmount();
    EXPECT_FALSE(Injection());
    for (int timeslot : {1, 2, 3}) EXPECT_FALSE(Overhead(timeslot)) << timeslot;

    // The next Mount does read the new mapping, without another join.
    rs.Mount(kPath, 0);
    EXPECT_TRUE(Overhead(48)) << "a line of 48 timeslots";
}

TEST_F(RsTxComTest, TheTraceGoesToThePresentFormatCutToItsLength) {
    JoinAndMount(2, 3);
    CComPtr<IRegeneratorSectionInjection> injection = Injection();
    ASSERT_TRUE(injection);
    // The first text has its tab after 19 characters, beyond the 15 that the 16-byte format keeps;
    // the second has it at the fourth character, where cutting cannot remove it.
    CComBSTR tabbed(u"0123456789ABCDEFGHI\tJ"), inside(u"ABC\tDEF");
    // The text is checked before the switch: with the trace off, a bad text gives kInvalidArgument
    // and an acceptable one kReadOnly.
    EXPECT_EQ(injection->SetTrace(TraceFormat16Byte, inside.m_str), kInvalidArgument) << "not T.50, even when off";
    EXPECT_EQ(injection->SetTrace(TraceFormat16Byte, tabbed.m_str), kReadOnly) << "the trace is off";
    ASSERT_EQ(injection->put_TraceStatus(VARIANT_TRUE), S_OK);
    // The format argument does not choose the target. The present format is still 16 bytes, so the
    // text is cut to 15 characters; at the 62 of the 64-byte format the tab would stay and be
    // refused.
    EXPECT_EQ(injection->SetTrace(TraceFormat64Byte, tabbed.m_str), S_OK) << "the tab is cut away";
    CComBSTR forty(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    ASSERT_EQ(injection->SetTrace(TraceFormat64Byte, forty.m_str), S_OK);
    BSTR trace = nullptr;
    ASSERT_EQ(injection->GetTrace(TraceFormat16Byte, &trace), S_OK);
    // Of the 40 characters sent, A to O are kept, 15 in all, although the call named the 64-byte
    // format.
    EXPECT_EQ(Text(trace), "ABCDEFGHIJKLMNO");
    ASSERT_EQ(injection->GetTrace(TraceFormat64Byte, &trace), S_OK);
    EXPECT_EQ(Text(trace), "QUOR SONET/SDH Analyzer Section/RS trace test message") << "untouched";

    VARIANT bound{};
    CComBSTR trace64(u"Trace64");
    ASSERT_EQ(injection->put_TraceFormat(TraceFormat64Byte), S_OK);
    ASSERT_EQ(injection->GetMemberMaxValue(trace64.m_str, &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_I4);
    EXPECT_EQ(bound.lVal, 62);
    EXPECT_EQ(injection->put_TraceFormat(static_cast<ETraceFormat>(2)), kInvalidArgument);
}

TEST_F(RsTxComTest, SwitchesAndTypesTakeTheirValidValuesOnly) {
    JoinAndMount(2, 3);
    CComPtr<IRegeneratorSectionInjection> injection = Injection();
    ASSERT_TRUE(injection);
    VARIANT_BOOL on = VARIANT_TRUE;
    // VARIANT_TRUE is -1. Any other value is accepted but stored as false, and `on` starts out
    // true so that the getter has to overwrite it.
    ASSERT_EQ(injection->put_TraceStatus(1), S_OK);
    ASSERT_EQ(injection->get_TraceStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE) << "1 is not VARIANT_TRUE";
    EXPECT_EQ(injection->put_AlarmType(RegSectionAlarmTypeTim), kInvalidArgument);
    CComPtr<IAlarmTypeList> alarms;
    ASSERT_EQ(injection->GetAvailableAlarmTypes(&alarms.p), S_OK);
    LONG count = 0;
    alarms->get_Count(&count);
    EXPECT_EQ(count, 2);
    ERegeneratorSectionErrorType type{};
    EXPECT_EQ(injection->GetErrorType(static_cast<EErrorGenerationMode>(2), &type), kInvalidArgument);
    EXPECT_EQ(injection->SetErrorType(ErrorGenerationModeAutomated, RegSectionErrorTypeB1), S_OK);
    EXPECT_EQ(injection->get_AlarmType(nullptr), E_POINTER);
}

TEST_F(RsTxComTest, OverheadBytesKeepTheirLowByteAndTheTimeslotsRules) {
    JoinAndMount(2, 3);
    CComPtr<IRegeneratorSectionOhInjection> first = Overhead(1), second = Overhead(2);
    ASSERT_TRUE(first && second);
    // 300 is 256 + 44, so the low byte 44 is stored and the call still succeeds.
    ASSERT_EQ(first->SetOhByte(static_cast<ERegeneratorSectionOhByte>(4), 300), S_OK);
    LONG value = 0;
    ASSERT_EQ(first->GetOhByte(static_cast<ERegeneratorSectionOhByte>(4), &value), S_OK);
    EXPECT_EQ(value, 44);
    EXPECT_EQ(first->SetOhByte(static_cast<ERegeneratorSectionOhByte>(0), 0xF0), S_OK) << "A1 of timeslot 1";
    // The same byte and value that timeslot 1 takes are refused here because of the member's
    // state, not the value.
    EXPECT_EQ(second->SetOhByte(static_cast<ERegeneratorSectionOhByte>(0), 0xF0), kReadOnly);
    // Keys run from 0 to 8, so 9 is the first one past the end.
    EXPECT_EQ(first->GetOhByte(static_cast<ERegeneratorSectionOhByte>(9), &value), kInvalidArgument);
    VARIANT bound{};
    CComBSTR d3(u"OhByteD3");
    ASSERT_EQ(first->GetMemberMaxValue(d3.m_str, &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_I2);
    EXPECT_EQ(bound.iVal, 255);
}

TEST_F(RsTxComTest, AnObjectKeptPastTheApplicationsEndAnswersEPointer) {
    JoinAndMount(2, 3);
    CComPtr<IRegeneratorSectionOhInjection> kept = Overhead(1);
    ASSERT_TRUE(kept);
    // The host is taken down in order: unmount, leave, then destroy the controllers, COM objects
    // and records. The kept reference holds the COM object alive beyond its record, so its calls
    // must notice the loss. The fixture's destructor calls TearDownHost again, which then does
    // nothing.
    rs.Unmount();
    rs.LeaveTestStructure();
    TearDownHost();
    LONG value = 0;
    EXPECT_EQ(kept->GetOhByte(static_cast<ERegeneratorSectionOhByte>(0), &value), E_POINTER);
}

}  // namespace
