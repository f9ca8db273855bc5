/*
 * Tests the regenerator section receiver both on its records and through COM, including late-bound
 * calls through IDispatch. Much of it concerns the expected trace: the TIM monitoring status
 * decides whether the trace members can be edited and whether the TIM alarm is available, and the
 * trace format decides which stored trace goes to the module. Tests therefore switch monitoring on
 * before they set a trace. Values that would come from the module are written straight into the
 * records, and the COM side is then read.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/tests/error_seen.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

class RsRxTest : public SectionComTest<TestAppRsRxHost> {
protected:
    RsRxTest() { application.manager.SetAnswerWait(0); }  // nothing answers the recording platform
    CComPtr<IRegeneratorSectionInjectionRx> Expected() { return Find<IRegeneratorSectionInjectionRx>("RsInjection"); }
    CComPtr<IRegeneratorSectionStatisticRx> Statistic() { return Find<IRegeneratorSectionStatisticRx>("RsStatistic"); }
    // Looks at the pointer and not at the result code, so it can be used for timeslots that are
    // not expected to exist.
    bool Mounted(int timeslot) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + "RsOhStatistic[@timeslot='" + std::to_string(timeslot) + "']", &found.p);
        return found != nullptr;
    }
    // Reads the state of one member and not of the whole record. The name must be that of a
    // member, since the result of the lookup is used directly.
    static std::uint32_t State(DbObject& record, const char* member) {
        return record.FindMember(DbDataIdentifier(member))->GetState();
    }
    // Copies the valid trigger values into a vector, so that a test can compare the whole list at
    // once.
    std::vector<unsigned> Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
    // T must be the exact type the member stores, because the cast does not check it.
    template <class T>
    static DbData<T>& Member(DbObject& record, const char* name) {
        return static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name)));
    }
    // Looks the object up again on each call, so it needs a mounted host. The two formats keep
    // separate traces, and the argument chooses which one is read.
    std::string ExpectedTrace(ETraceFormat format) {
        BSTR trace = nullptr;
        EXPECT_EQ(Expected()->GetExpectedTrace(format, &trace), S_OK);
        return Text(trace);
    }
};

TEST_F(RsRxTest, ItsRecordsJoinTheListsAndItsErrorPerformanceIsG829AtTheNearEndOnly) {
    const auto& statistics = host.GetStatisticObjects();
    // The 48 timeslots come first, then the section's statistic, then a single error performance
    // record, as there is none for the far end.
    ASSERT_EQ(statistics.size(), 48u + 1 + 1);
    EXPECT_EQ(statistics[0], &host.GetOhStatistic(0));
    EXPECT_EQ(statistics[48], &host.GetStatistic());
    EXPECT_EQ(statistics[49], FindEpmsRecord(host.Records(), 5, 0));
    EXPECT_EQ(FindEpmsRecord(host.Records(), 5, 1), nullptr);
    EXPECT_EQ(host.GetInjectionObjects(), (std::vector<DbObject*>{&host.GetInjection()}));
    JoinAndMount(2, 3);
    EXPECT_TRUE(Find<IDispatch>("RsEpmsStatistic[@std='G829Ism'][@end='near']"));
}

TEST_F(RsRxTest, MountEntersTheTimeslotsOfTheLineAndUnmountRemovesExactlyThose) {
    const std::pair<std::uint8_t, int> lines[] = {{2, 48}, {3, 12}, {4, 3}, {5, 1}};
    for (const auto& [mapping, timeslots] : lines) {
        JoinAndMount(mapping, 3);
        // Mounts a second time on top of the mount made by JoinAndMount. The single Unmount below
        // must still remove everything.
        host.Mount(kPath, 0);
        EXPECT_TRUE(Mounted(timeslots)) << int(mapping);
        // The first timeslot past the line must be absent. For mapping 2 that is 49, one more than
        // there are records.
        EXPECT_FALSE(Mounted(timeslots + 1)) << int(mapping);
        EXPECT_EQ(host.GetOhStatistic(timeslots - 1).GetState(), PE);
        host.Unmount();
        // The first and the last timeslot stand for the whole range.
        for (int timeslot : {1, timeslots}) EXPECT_FALSE(Mounted(timeslot)) << int(mapping);
        EXPECT_FALSE(Find<IDispatch>("RsStatistic"));
        host.LeaveTestStructure();
        // Leaving puts the record back to U, so the next round does not start from the PE state of
        // this one.
        EXPECT_EQ(host.GetOhStatistic(timeslots - 1).GetState(), U);
    }
}

TEST_F(RsRxTest, TimMonitoringGovernsTheExpectedTraceAndTheTimAlarmWithItsTrigger) {
    JoinAndMount(5, 3);
    DbRsInjectionRx& injection = host.GetInjection();
    DbRsStatisticRx& statistic = host.GetStatistic();
    // Monitoring is off after the mount, so the trace members are not available until it is
    // switched on. The status itself has to stay editable, or nothing could switch it on.
    for (const char* member : {"ExpectedTrace16", "ExpectedTrace64", "ExpectedTraceFormat"})
        EXPECT_EQ(State(injection, member), NA) << member;
    EXPECT_EQ(State(injection, "TimMonitoringStatus"), ED);
    EXPECT_EQ(State(statistic, "AlarmTim"), NA);
    EXPECT_EQ(State(statistic, "Trace"), NA) << "no valid trace received";
    EXPECT_EQ(Triggers(), (std::vector<unsigned>{0x31000, 0x31001, 0x32000}));
    // The text would be acceptable. The refusal comes from the state of the member while
    // monitoring is off.
    EXPECT_EQ(Expected()->SetExpectedTrace(TraceFormat16Byte, CComBSTR(u"x")), kReadOnly);

    ASSERT_EQ(Expected()->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    for (const char* member : {"ExpectedTrace16", "ExpectedTrace64", "ExpectedTraceFormat"})
        EXPECT_EQ(State(injection, member), ED) << member;
    EXPECT_EQ(State(statistic, "AlarmTim"), PE);
    EXPECT_EQ(Triggers(), (std::vector<unsigned>{0x31000, 0x31001, 0x32000})) << "the TIM trigger stays out";
    Member<bool>(statistic, "TraceValidityStatus").Set(true);
    // Setting the validity flag alone is not relied on to update the state of the trace. The
    // notification makes the statistic work it out again.
    statistic.Notify(nullptr, 0x01);
    EXPECT_EQ(State(statistic, "Trace"), PE);
    // On a direct call 1 is not VARIANT_TRUE, which is -1, so this switches monitoring off again
    // and the TIM alarm goes back to NA.
    ASSERT_EQ(Expected()->put_TimMonitoringStatus(1), S_OK);
    EXPECT_EQ(State(statistic, "AlarmTim"), NA) << "only VARIANT_TRUE is on";
}

TEST_F(RsRxTest, TheExpectedTraceIsCutToItsFormatMustBeT50AndIsReappliedWithTheFormat) {
    JoinAndMount(2, 3);
    // Has to come first, because the traces are read-only while monitoring is off.
    ASSERT_EQ(Expected()->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    // The 40 characters are cut to the 15 that the 16-byte format takes, and the call still
    // succeeds.
    ASSERT_EQ(Expected()->SetExpectedTrace(TraceFormat16Byte, CComBSTR(u"0123456789012345678901234567890123456789")),
              S_OK);
    EXPECT_EQ(ExpectedTrace(TraceFormat16Byte), "012345678901234");
    // The tab makes the whole text unacceptable. It is refused and not cut, and the trace stored
    // before it stays.
    EXPECT_EQ(Expected()->SetExpectedTrace(TraceFormat16Byte, CComBSTR(u"tab\there")), kInvalidArgument);
    EXPECT_EQ(ExpectedTrace(TraceFormat16Byte), "012345678901234") << "not stored";
    ASSERT_EQ(Expected()->SetExpectedTrace(TraceFormat64Byte, CComBSTR(u"long trace")), S_OK);
    EXPECT_EQ(Expected()->SetExpectedTrace(static_cast<ETraceFormat>(2), CComBSTR(u"x")), kInvalidArgument);

    application.platform.Take();
    // The 64-byte trace was stored above under its own format. Choosing that format now makes it
    // the one in force, so it is sent again after the format.
    ASSERT_EQ(Expected()->put_ExpectedTraceFormat(TraceFormat64Byte), S_OK);
    EXPECT_EQ(application.platform.Take().size(), 2u) << "the format, then the trace again";
    EXPECT_EQ(Expected()->put_ExpectedTraceFormat(static_cast<ETraceFormat>(2)), kInvalidArgument);
    CComVariant bound;
    ASSERT_EQ(Expected()->GetMemberMaxValue(CComBSTR(u"ExpectedTrace64"), &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_I4);
    // For a text member the bound is a length: 62 characters for the 64-byte format. It comes as a
    // 32-bit integer.
    EXPECT_EQ(bound.lVal, 62);
    CComPtr<ITraceFormatList> formats;
    ASSERT_EQ(Expected()->GetAvailableTraceFormats(&formats.p), S_OK);
    LONG count = 0;
    formats->get_Count(&count);
    EXPECT_EQ(count, 2);
}

// A stored 64-byte trace that is no T.50 text (as a restored test may
// bring) refuses the format that would apply it, before the format is
// stored or anything goes to the module.
TEST_F(RsRxTest, AFormatWhoseStoredTraceIsNotT50IsRefusedBeforeItIsStored) {
    JoinAndMount(2, 3);
    DbObject& injection = host.GetInjection();
    // Written straight into the member, because SetExpectedTrace would refuse the tab.
    Member<StringContainer>(injection, "ExpectedTrace64").SetValue(StringContainer("tab\there"));
    const std::uint8_t format = Member<std::uint8_t>(injection, "ExpectedTraceFormat").GetValue();
    // If the format were 64-byte already, the check that it has not changed would prove nothing.
    ASSERT_NE(format, TraceFormat64Byte);
    application.platform.Take();
    EXPECT_EQ(Expected()->put_ExpectedTraceFormat(TraceFormat64Byte), kInvalidArgument);
    EXPECT_EQ(quor::com::testing::take_error().description, " Trace is not T50 compliant.");
    EXPECT_EQ(Member<std::uint8_t>(injection, "ExpectedTraceFormat").GetValue(), format);
    EXPECT_TRUE(application.platform.Take().empty()) << "nothing sent";
}

TEST_F(RsRxTest, AlarmsAreSnapshotsAndTheReceivedTraceAndBytesAreRead) {
    JoinAndMount(2, 3);
    DbRsStatisticRx& statistic = host.GetStatistic();
    Member<AlarmContainer>(statistic, "AlarmLof").GetValue();
    AlarmContainer lof;
    lof.Set(1, 1, 1);
    Member<AlarmContainer>(statistic, "AlarmLof").SetValue(lof);
    CComPtr<IAlarm> before;
    ASSERT_EQ(Statistic()->GetAlarm(RegSectionAlarmTypeLof, &before.p), S_OK);
    // Changes the record after the item was handed out. An item that followed the record would no
    // longer show 1 second.
    lof.Set(0, 0, 7);
    Member<AlarmContainer>(statistic, "AlarmLof").SetValue(lof);
    LONG seconds = -1;
    before->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 1) << "a snapshot";
    // Non-null at the start, so the null checked below must have been written by the refused call.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<ERegeneratorSectionAlarmType>(3), &none), kInvalidArgument);
    EXPECT_EQ(quor::com::testing::take_error().description, "Invalid value");
    EXPECT_EQ(none, nullptr);
    CComPtr<IError> b1;
    // The low byte of 0x100 is 0, the type of B1.
    EXPECT_EQ(Statistic()->GetError(static_cast<ERegeneratorSectionErrorType>(0x100), &b1.p), S_OK) << "low byte";

    Member<StringContainer>(statistic, "Trace").SetValue(StringContainer("J0 from the peer"));
    BSTR trace = nullptr;
    ASSERT_EQ(Statistic()->get_Trace(&trace), S_OK);
    EXPECT_EQ(Text(trace), "J0 from the peer");
    ETraceFormat format{};
    ASSERT_EQ(Statistic()->get_TraceFormat(&format), S_OK);
    EXPECT_EQ(format, TraceFormat64Byte);
    EXPECT_EQ(Statistic()->get_TraceValidityStatus(nullptr), E_POINTER);

    // Record 4 is timeslot 5, which is looked up by that number in the key below.
    Member<std::uint8_t>(host.GetOhStatistic(4), "OhByteE1").Set(0x5A);
    CComPtr<IRegeneratorSectionOhStatisticRx> fifth =
        Find<IRegeneratorSectionOhStatisticRx>("RsOhStatistic[@timeslot='5']");
    LONG byte = -1;
    ASSERT_EQ(fifth->GetOhByte(RegSectionOhByteE1, &byte), S_OK);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(fifth->GetOhByte(static_cast<ERegeneratorSectionOhByte>(9), &byte), kInvalidArgument);
}

// A client through IDispatch: a VARIANT_BOOL member answers VT_BOOL, and a
// put takes VT_BOOL or any number, coerced as Automation coerces it (any
// non-zero number is True).
CComVariant Invoked(IDispatch& object, const char16_t* name, WORD kind, VARIANT* argument = nullptr) {
    DISPID id = DISPID_UNKNOWN;
    // GetIDsOfNames takes an array of non-const strings, hence the cast. It gets one name here.
    auto* names = const_cast<LPOLESTR>(name);
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, &names, 1, 0, &id), S_OK);
    // Automation requires the value of a property put to be passed as a named argument with this
    // identifier. A get passes no argument, so both pointers are null and both counts 0.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument, argument ? &put : nullptr, argument ? 1u : 0u, argument ? 1u : 0u};
    CComVariant result;
    EXPECT_EQ(object.Invoke(id, IID_NULL, 0, kind, &params, &result, nullptr, nullptr), S_OK);
    return result;
}

TEST_F(RsRxTest, ThroughIDispatchItsBooleansAnswerVtBoolAndTakeAnyNumberAsAutomationCoercesIt) {
    JoinAndMount(5, 3);
    CComPtr<IDispatch> expected(Expected());
    CComVariant read = Invoked(*expected, u"TimMonitoringStatus", DISPATCH_PROPERTYGET);
    EXPECT_EQ(read.vt, VT_BOOL);
    EXPECT_EQ(read.boolVal, VARIANT_FALSE);

    struct Put {
        VARTYPE vt;
        LONG value;
        bool on;
    };
    // Monitoring starts off and the expected values alternate, so each put has to change the
    // stored value and one that did nothing would be seen. VT_I4 with 1 is on here, although 1 in
    // a direct call is off: coercion turns it into VARIANT_TRUE before the property is set.
    const Put puts[] = {
        {VT_BOOL, VARIANT_TRUE, true}, {VT_I4, 0, false}, {VT_I4, 1, true},
        {VT_I2, 0, false},             {VT_I2, 7, true},  {VT_BOOL, VARIANT_FALSE, false},
    };
    for (const Put& put : puts) {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = put.vt;
        // The field must match the type tag. VT_BOOL and VT_I2 are both 16 bits wide in the same
        // place of the union, so iVal serves them both.
        if (put.vt == VT_I4) argument.lVal = put.value;
        else argument.iVal = static_cast<SHORT>(put.value);
        Invoked(*expected, u"TimMonitoringStatus", DISPATCH_PROPERTYPUT, &argument);
        // Checked in the record first and then through the interface, so a wrong put and a wrong
        // get can be told apart.
        EXPECT_EQ(Member<bool>(host.GetInjection(), "TimMonitoringStatus").GetValue(), put.on)
            << put.vt << " " << put.value;
        read = Invoked(*expected, u"TimMonitoringStatus", DISPATCH_PROPERTYGET);
        EXPECT_EQ(read.vt, VT_BOOL) << put.vt << " " << put.value;
        EXPECT_EQ(read.boolVal, put.on ? VARIANT_TRUE : VARIANT_FALSE) << put.vt << " " << put.value;
    }

    Member<bool>(host.GetStatistic(), "TraceValidityStatus").Set(true);
    CComPtr<IDispatch> statistic(Statistic());
    read = Invoked(*statistic, u"TraceValidityStatus", DISPATCH_PROPERTYGET);
    EXPECT_EQ(read.vt, VT_BOOL);
    EXPECT_EQ(read.boolVal, VARIANT_TRUE);
}

TEST_F(RsRxTest, ACallAfterTheRecordsAreGoneIsEPointer) {
    JoinAndMount(2, 3);
    // This reference keeps the COM object alive while the host and its records are torn down
    // below.
    CComPtr<IRegeneratorSectionStatisticRx> statistic = Statistic();
    TearDownHost();
    ETraceFormat format{};
    // The result pointer is valid, so E_POINTER can only mean that the record behind the object is
    // gone.
    EXPECT_EQ(statistic->get_TraceFormat(&format), E_POINTER);
}

}  // namespace
