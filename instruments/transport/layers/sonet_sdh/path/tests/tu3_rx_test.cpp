/*
 * Drives the TU-3 receive host through its COM interfaces and checks the database objects behind
 * them. The fixture tests call JoinAndMount() first; the helpers then look up Injection and
 * Statistic by key, and their answers are compared with what the host holds. The PLM and TIM
 * switches set through Injection decide which states and triggers the later checks see. Two plain
 * tests create the COM classes without a host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"

namespace {

using namespace path_testing;
using namespace state_codes;
using quor::transport::ComTu3StatisticRx;

class Tu3RxTest : public PathTest<TestAppTu3RxHost> {
protected:
    CComPtr<ITu3InjectionRx> Expected() { return Find<ITu3InjectionRx>("Injection"); }
    CComPtr<ITu3StatisticRx> Statistic() { return Find<ITu3StatisticRx>("Statistic"); }
    LONG Label() { return LabelOf<EPathSignalLabelSdh>(Expected()); }
    std::vector<unsigned> Triggers() {
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        return {valid.begin(), valid.end()};
    }
};

TEST_F(Tu3RxTest, MountEntersItsThreeObjectsResetAndUnmountRemovesThem) {
    JoinAndMount(16, 3);
    // Both values differ from what a mount sets, label 0x01 and default trace on, so the checks
    // after the second mount show a real reset.
    host.GetInjection().SetPathSignalLabel(0x12);
    host.GetInjection().UseDefaultTrace().Set(false);
    host.Unmount();
    for (const char* key : {"Injection", "Statistic", "OhStatistic", "EpmsStatistic[@std='G828Ism'][@end='near']"}) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(kPath + key, &found.p);
        EXPECT_FALSE(found) << key;
    }
    host.Mount(kPath, 0);
    EXPECT_TRUE(Statistic());
    EXPECT_TRUE(Find<ITu3OhStatisticRx>("OhStatistic"));
    EXPECT_TRUE(Find<IDispatch>("EpmsStatistic[@std='M2101Ism'][@end='far']"));
    EXPECT_EQ(Label(), 0x01);
    EXPECT_TRUE(host.GetInjection().UseDefaultTrace().GetValue());
}

TEST_F(Tu3RxTest, TheExpectedLabelsAreNineteenWithStandardThreeElseSeventeen) {
    for (const auto& [standard, count] : {std::pair{3, 19u}, std::pair{0, 17u}}) {
        JoinAndMount(16, static_cast<std::uint8_t>(standard));
        IPathSignalLabelList* labels = nullptr;
        ASSERT_EQ(Expected()->GetAvailablePathSignalLabels(&labels), S_OK);
        const std::vector<LONG> values = Values(labels);
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values.front(), 0x01);
        host.Unmount();
        host.LeaveTestStructure();
    }
}

TEST_F(Tu3RxTest, ThePayloadBelowGivesTheExpectedLabelAndAnUncarriedOneIsRefused) {
    JoinAndMount(16, 3);
    // Each accepted mapping replaces the label before it: 40 and 43 give 0x04, 44 gives 0x12 and
    // 48 gives 0xFE. As 48 comes last, 0xFE is the label that the refused mappings below must
    // leave in place.
    const std::pair<std::uint8_t, LONG> carried[] = {{40, 0x04}, {43, 0x04}, {44, 0x12}, {48, 0xFE}};
    for (const auto& [mapping, label] : carried) {
        host.AddChildApplication(&Child(mapping));
        EXPECT_EQ(Label(), label) << int(mapping);
    }
    for (std::uint8_t mapping : {39, 41, 42, 45, 46, 47}) {
        try {
            host.AddChildApplication(&Child(mapping));
            ADD_FAILURE() << int(mapping);
        } catch (const ExceptionBase& refused) {
            EXPECT_EQ(refused.GetHResult(), kNotSupported);
        }
        EXPECT_EQ(Label(), 0xFE) << int(mapping);
    }
    // One removal brings the label to 0 and leaves the child list empty, although four adds were
    // accepted before it.
    host.RemoveChildApplication(&Child(44));
    EXPECT_EQ(Label(), 0);
    EXPECT_TRUE(host.GetChildApplications().empty());
}

TEST_F(Tu3RxTest, AnExpectedTraceIsKeptWholeAndOnlyThePresentFormatIsBounded) {
    JoinAndMount(16, 3);
    CComPtr<ITu3InjectionRx> expected = Expected();
    EXPECT_EQ(State(host.GetInjection(), "ExpectedTrace64"), NA);  // TIM monitoring is off
    ASSERT_EQ(expected->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    // 63 characters are one more than the maximum of 62 reported further down for this format, and
    // the present format is still the 16 byte one. Reading all 63 back shows that neither limit
    // cuts an expected trace.
    const std::string text(63, 'x');
    ASSERT_EQ(expected->SetExpectedTrace(TraceFormat64Byte, Wide(text)), S_OK);
    BSTR trace = nullptr;
    ASSERT_EQ(expected->GetExpectedTrace(TraceFormat64Byte, &trace), S_OK);
    EXPECT_EQ(Text(trace), text);
    EXPECT_FALSE(host.GetInjection().UseDefaultTrace().GetValue());
    EXPECT_EQ(Bound(expected, "ExpectedTrace16", true), 15);
    EXPECT_EQ(Bound(expected, "ExpectedTrace16", false), 0);
    ASSERT_EQ(expected->put_ExpectedTraceFormat(TraceFormat64Byte), S_OK);
    EXPECT_EQ(Bound(expected, "ExpectedTrace64", true), 62);
    // A key no map holds: nothing is read or stored.
    EXPECT_EQ(Answered(expected->SetExpectedTrace(static_cast<ETraceFormat>(2), Wide("a"))).description,
              "Invalid value");
    // 0x102 is cut to its low byte, 2, the same key that no map holds, so the read is refused.
    // 0x101 is cut to 1, the 64 byte format, and returns the text stored above.
    EXPECT_EQ(expected->GetExpectedTrace(static_cast<ETraceFormat>(0x102), &trace), kInvalidArgument);
    ASSERT_EQ(expected->GetExpectedTrace(static_cast<ETraceFormat>(0x101), &trace), S_OK);  // its low byte: 1
    EXPECT_EQ(Text(trace), text);
}

TEST_F(Tu3RxTest, SwitchesAreTrueForVariantTrueOnlyAndLabelsMeetTheirSet) {
    JoinAndMount(16, 3);
    CComPtr<ITu3InjectionRx> expected = Expected();
    // VARIANT_TRUE is -1, so 1 is a different value: the put succeeds but stores false. The
    // variable read into starts as VARIANT_TRUE, so the VARIANT_FALSE seen afterwards must come
    // from the getter.
    ASSERT_EQ(expected->put_PlmMonitoringStatus(1), S_OK);
    VARIANT_BOOL on = VARIANT_TRUE;
    expected->get_PlmMonitoringStatus(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    // 0x07 is outside the label set and refused, while 0x1C is accepted with standard 3. 0x304 is
    // cut to 0x04 before the set is consulted, so it passes and reads back as 0x04.
    EXPECT_EQ(Answered(expected->put_PathSignalLabel(static_cast<EPathSignalLabelSdh>(0x07))).result,
              kInvalidArgument);
    EXPECT_EQ(expected->put_PathSignalLabel(static_cast<EPathSignalLabelSdh>(0x1C)), S_OK);
    EXPECT_EQ(expected->put_PathSignalLabel(static_cast<EPathSignalLabelSdh>(0x304)), S_OK);  // its low byte
    EXPECT_EQ(Label(), 0x04);
}

TEST_F(Tu3RxTest, WithPlmOffItsAlarmsShowNothingAndTheTimTriggerIsNeverCounted) {
    JoinAndMount(16, 3);
    EXPECT_EQ(State(host.GetStatistic(), "AlarmPlm"), NA);
    EXPECT_EQ(State(host.GetStatistic(), "AlarmUneq"), NA);
    EXPECT_EQ(Expected()->put_PlmMonitoringStatus(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Expected()->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    // Fetched after both switches are on, because the list depends on them. Even so 0x71007 must
    // be absent, while the five others must be there.
    const std::vector<unsigned> triggers = Triggers();
    for (unsigned trigger : {0x71000u, 0x71008u, 0x7100Au, 0x72000u, 0x72001u})
        EXPECT_NE(std::find(triggers.begin(), triggers.end(), trigger), triggers.end()) << std::hex << trigger;
    EXPECT_EQ(std::find(triggers.begin(), triggers.end(), 0x71007u), triggers.end());
}

TEST_F(Tu3RxTest, AlarmsAreSnapshotsAndAnUnknownTypeMakesNoItem) {
    JoinAndMount(16, 3);
    CComPtr<ITu3StatisticRx> statistic = Statistic();
    AlarmContainer raised;
    raised.Set(0, 2, 7);
    host.GetStatistic().Alarm(PathAlarmTypeAis).SetValue(raised);
    CComPtr<IAlarm> first;
    ASSERT_EQ(statistic->GetAlarm(PathAlarmTypeAis, &first.p), S_OK);
    // The database value is replaced between the two reads. The first object still answers 7
    // seconds and the second 0, so a client must call GetAlarm() again to see newer values.
    host.GetStatistic().Alarm(PathAlarmTypeAis).SetValue(AlarmContainer());
    CComPtr<IAlarm> second;
    ASSERT_EQ(statistic->GetAlarm(static_cast<EPathAlarmType>(0x100), &second.p), S_OK);  // the low byte: AIS
    // The first object is still held here, so its address cannot have been reused and unequal
    // pointers mean two objects.
    EXPECT_NE(first.p, second.p);
    LONG seconds = 0;
    first->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 7);
    second->get_AlarmedSeconds(&seconds);
    EXPECT_EQ(seconds, 0);
    // Starts as a non-null junk address, so the null check below proves that a refused GetAlarm()
    // clears its out parameter.
    IAlarm* none = reinterpret_cast<IAlarm*>(1);
    EXPECT_EQ(Answered(statistic->GetAlarm(static_cast<EPathAlarmType>(11), &none)).description, "Invalid value");
    EXPECT_EQ(none, nullptr);
    IError* error = nullptr;
    EXPECT_EQ(Answered(statistic->GetError(static_cast<EPathErrorType>(2), &error)).result, kInvalidArgument);
}

TEST(Tu3StatisticFrameTest, UnboundEveryMethodReportsAMissingPointerAsTheTemplate) {
    ComTu3StatisticRx* made = nullptr;
    ASSERT_EQ(ComTu3StatisticRx::CreateInstance(&made), S_OK);
    CComPtr<ITu3StatisticRx> statistic;
    made->QueryInterface(ITu3StatisticRx::iid, reinterpret_cast<void**>(&statistic.p));
    made->Release();
    IAlarm* alarm = nullptr;
    IError* error = nullptr;
    ETraceFormat format{};
    BSTR trace = nullptr;
    VARIANT_BOOL valid{};
    EPathSignalLabelSdh label{};
    VARIANT bound{};
    const HRESULT results[] = {statistic->GetAlarm(PathAlarmTypeAis, &alarm),
                               statistic->GetError(PathErrorTypeB3, &error),
                               statistic->get_TraceFormat(&format),
                               statistic->get_Trace(&trace),
                               statistic->get_TraceValidityStatus(&valid),
                               statistic->get_PathSignalLabel(&label),
                               statistic->GetMemberMinValue(nullptr, &bound),
                               statistic->GetMemberMaxValue(nullptr, &bound)};
    for (std::size_t call = 0; call < std::size(results); ++call) {
        EXPECT_EQ(results[call], E_POINTER) << call;
    }
    EXPECT_EQ(Answered(statistic->get_Trace(&trace)).source, "ComBasePathStatisticRx");
    // get_Trace() reports the missing statistic object even when its out pointer is null too,
    // whereas GetMemberMaxValue() with two null pointers reports the bad pointer. The texts show
    // which check comes first.
    EXPECT_EQ(Answered(statistic->get_Trace(nullptr)).description, quor::transport::kNoPathStatistic);
    EXPECT_EQ(Answered(statistic->GetMemberMaxValue(nullptr, nullptr)).description, quor::transport::kBadPathPointer);
}

TEST(Tu3IdentityTest, TheClassesAnswerTheirInterfaceChainAndOneConnectionPoint) {
    quor::transport::ComTu3InjectionRx* made = nullptr;
    ASSERT_EQ(quor::transport::ComTu3InjectionRx::CreateInstance(&made), S_OK);
    EXPECT_STREQ(made->GetProgId(), "Quor.Pirrow.ComTu3InjectionRx.1");
    for (const IID& iid : {ITu3InjectionRx::iid, IBasePathInjectionRx::iid, IBaseObject::iid, IID_IDispatch}) {
        IUnknown* answered = nullptr;
        EXPECT_EQ(made->QueryInterface(iid, reinterpret_cast<void**>(&answered)), S_OK);
        if (answered) answered->Release();
    }
    IUnknown* refused = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&refused)), E_NOINTERFACE);
    CComPtr<IConnectionPointContainer> points;
    made->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points.p));
    ASSERT_TRUE(points);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(points->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
    // The address of the raw pointer is passed again below, which CComPtr does not notice, so the
    // reference held must be dropped first or it could leak.
    point.Release();
    EXPECT_EQ(points->FindConnectionPoint(ITu3InjectionRxEvents::iid, &point.p), CONNECT_E_NOCONNECTION);
    made->Release();
}

TEST_F(Tu3RxTest, WithPlmOffItsAlarmsNeitherShowNorTriggerAndALabelIsPassedOn) {
    JoinAndMount(16, 3);
    // The temporary from Statistic() lives until the end of the full expression, so the raw
    // pointer stays valid for the whole call.
    ExpectPlmOffAndALabelPassedOn<EPathSignalLabelSdh>(host.GetStatistic(), Triggers(), 0x71000, 10, Statistic().p);
}

}  // namespace
