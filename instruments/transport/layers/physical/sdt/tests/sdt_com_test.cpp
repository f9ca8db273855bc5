/*
 * Drives the receiver through its COM interfaces as a client would, and checks return codes, error
 * texts and the values left in the records. The fixture supplies the application and its
 * receivers; most tests call Place before they write, because an unplaced receiver refuses puts.
 * The later tests follow the life of the objects: the keys that mounting enters and unmounting
 * removes, a mount that fails, and pointers that a client still holds after teardown.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_fixture.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_records.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
// The top bit marks a failure and makes the literal too large for a signed 32-bit HRESULT, hence
// the cast.
constexpr HRESULT kAttributeNotFound = static_cast<HRESULT>(0xC0040400);

// Gives the tests typed access to the first receiver's COM objects, and small readers for error
// texts, bounds and list counts. The readers own what the calls hand out and release it
// themselves.
class SdtComTest : public sdt_testing::SdtTest {
protected:
    template <class Itf>
    CComPtr<Itf> Object(TestAppSdtRxHost& sdt, sdt_rx::Part part) {
        CComPtr<Itf> object;
        // QueryInterface hands over a counted reference straight into the smart pointer, which
        // releases it later. With no object made, or the interface refused, the result stays null.
        if (IDispatch* made = sdt.GetComObject(part)) made->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    CComPtr<ISdtConfigurationRx> Configuration() { return Object<ISdtConfigurationRx>(*sdt1, sdt_rx::Configuration); }
    CComPtr<ISdtStatisticRx> Statistic() { return Object<ISdtStatisticRx>(*sdt1, sdt_rx::Statistic); }
    CComPtr<ISdtInjectionRx> Injection() { return Object<ISdtInjectionRx>(*sdt1, sdt_rx::Injection); }
    bool Entered(const std::string& key) {
        CComPtr<IDispatch> found;
        // The return code is ignored: a key counts as entered when a pointer comes back.
        application.interfaces.GetInterface(key, &found.p);
        return found != nullptr;
    }
    // The description of the error the last call left.
    static std::string LastError() {
        CComPtr<IErrorInfo> info;
        // GetErrorInfo also clears the thread's error, so a text can be read once per failed call,
        // and must be read before another call replaces it.
        GetErrorInfo(0, &info.p);
        if (!info) return "";
        BSTR text = nullptr;
        info->GetDescription(&text);
        std::string narrow = quor::transport::WideToAnsi(quor::com::bstr_view(text));
        SysFreeString(text);
        return narrow;
    }
    // Checks the return code itself, so a caller that cares only about failure may drop the
    // result. A member without a bound still answers S_OK, with a VT_ERROR variant.
    static CComVariant Bound(IBaseObject& object, const char16_t* member, bool maximum, HRESULT expected = S_OK) {
        CComVariant bound;
        const HRESULT result = maximum ? object.GetMemberMaxValue(CComBSTR(member), &bound)
                                       : object.GetMemberMinValue(CComBSTR(member), &bound);
        EXPECT_EQ(result, expected);
        return bound;
    }
    LONG Count(ISdtTriggerList* list) {
        // Starting at -1 keeps a failed call from passing for an empty list.
        LONG count = -1;
        list->get_Count(&count);
        return count;
    }
};

TEST_F(SdtComTest, AFreshConfigurationAnswersItsDefaultsAndItsBounds) {
    CComPtr<ISdtConfigurationRx> configuration = Configuration();
    ASSERT_TRUE(configuration);
    LONG period = 0, no_defect = 0;
    // The starting values differ from the expected ones, so a getter that returned S_OK without
    // writing would be caught.
    ESdtLayer layer = ESdtLayerMs;
    ESdtTrigger trigger = ESdtTriggerCv;
    BSTR path = nullptr;
    EXPECT_EQ(configuration->get_TestPeriod(&period), S_OK);
    EXPECT_EQ(configuration->get_NoDefectTime(&no_defect), S_OK);
    EXPECT_EQ(configuration->get_Layer(&layer), S_OK);
    EXPECT_EQ(configuration->get_Trigger(&trigger), S_OK);
    ASSERT_EQ(configuration->get_ActiveDataPath(&path), S_OK);
    EXPECT_EQ(period, 100000);
    EXPECT_EQ(no_defect, 10000);
    EXPECT_EQ(layer, ESdtLayerNone);
    EXPECT_EQ(trigger, ESdtTriggerNone);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(SysStringLen(path), 0u);
    SysFreeString(path);
    EXPECT_EQ(configuration->get_TestPeriod(nullptr), E_POINTER);
    ISdtLayerList* none = nullptr;
    EXPECT_EQ(configuration->GetAvailableLayers(nullptr), E_POINTER);
    EXPECT_EQ(none, nullptr);

    Place(*sdt1);
    CComVariant minimum = Bound(*configuration, u"TestPeriod", false);
    EXPECT_EQ(minimum.vt, VT_I4);
    EXPECT_EQ(minimum.lVal, 200);
    // A layer is chosen from a set and has no minimum, unlike the period with its 200.
    EXPECT_EQ(Bound(*configuration, u"Layer", false).vt, VT_ERROR);
    Bound(*configuration, u"Nothing", false, kAttributeNotFound);
    EXPECT_EQ(LastError(), "Attribute not found");
    CComPtr<IConnectionPointContainer> points;
    ASSERT_EQ(configuration->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&points.p)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    // The configuration's own event interface is refused and the common one is offered. The failed
    // search leaves the pointer null, so the next call can reuse it.
    EXPECT_EQ(points->FindConnectionPoint(ISdtConfigurationRxEvents::iid, &point.p), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(points->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
    CComPtr<IUnknown> info;
    EXPECT_EQ(configuration->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info.p)),
              E_NOINTERFACE);
}

TEST_F(SdtComTest, ThePutsCheckTheirRangeThenTheirStepAndTheSelectionItsValidSet) {
    Place(*sdt1);
    CComPtr<ISdtConfigurationRx> configuration = Configuration();
    // 150 is both under the minimum of 200 and off the 100 step, yet it reports the range, which
    // shows that the range is checked first. 250 is in range and fails on the step alone.
    // 300000000 is the largest period accepted, and one step more is refused.
    const struct {
        LONG period;
        HRESULT result;
        const char* text;
    } periods[] = {{150, kInvalidArgument, "Test period out of range"},
                   {300000100, kInvalidArgument, "Test period out of range"},
                   {-1, kInvalidArgument, "Test period out of range"},
                   {250, kInvalidArgument, "Test period time increment is 100us"},
                   {300000000, S_OK, ""}};
    for (const auto& put : periods) {
        EXPECT_EQ(configuration->put_TestPeriod(put.period), put.result) << put.period;
        if (FAILED(put.result)) {
            EXPECT_EQ(LastError(), put.text) << put.period;
        }
    }
    // Shortening the period pulls the no-defect time down with it: it must stay one step of 100
    // below, so 5000 gives 4900, which is also its new maximum.
    ASSERT_EQ(configuration->put_TestPeriod(5000), S_OK);
    LONG no_defect = 0;
    configuration->get_NoDefectTime(&no_defect);
    EXPECT_EQ(no_defect, 4900);
    EXPECT_EQ(Bound(*configuration, u"NoDefectTime", true).lVal, 4900);
    EXPECT_EQ(configuration->put_NoDefectTime(50), kInvalidArgument);
    EXPECT_EQ(LastError(), "No defect time out of range");
    // 150 lies within the range, so here the step is what refuses it, while 50 above fell below
    // the range.
    EXPECT_EQ(configuration->put_NoDefectTime(150), kInvalidArgument);
    EXPECT_EQ(LastError(), "No defect time increment is 100us");

    CComPtr<ISdtLayerList> layers;
    ASSERT_EQ(configuration->GetAvailableLayers(&layers.p), S_OK);
    LONG first = 0, second = 0;
    // List positions count from 1, as is usual for COM collections.
    layers->get_Item(1, &first);
    layers->get_Item(2, &second);
    EXPECT_EQ(first, ESdtLayerMs);
    EXPECT_EQ(second, ESdtLayerE1);
    // Hop is a real layer but not among those offered here. The refused put must leave the
    // selection on Ms.
    EXPECT_EQ(configuration->put_Layer(ESdtLayerHop), kInvalidArgument);
    EXPECT_EQ(LastError(), "Invalid value");
    ESdtLayer layer{};
    configuration->get_Layer(&layer);
    EXPECT_EQ(layer, ESdtLayerMs);
    // The first Take discards what earlier steps sent, so whatever the second finds comes from
    // putting the value already held.
    application.platform.Take();
    EXPECT_EQ(configuration->put_Layer(ESdtLayerMs), S_OK);
    EXPECT_FALSE(application.platform.Take().empty()) << "sent again";
    configuration->get_Layer(&layer);
    EXPECT_EQ(layer, ESdtLayerMs);

    CComPtr<ISdtTriggerList> before, after;
    ASSERT_EQ(configuration->GetAvailableTriggers(&before.p), S_OK);
    EXPECT_EQ(Count(before), 4);
    // A new layer brings its own triggers: the selection moves to the first one offered, and a
    // trigger of the old layer is then refused. The list fetched earlier keeps its 4 entries.
    ASSERT_EQ(configuration->put_Layer(ESdtLayerE1), S_OK);
    ASSERT_EQ(configuration->GetAvailableTriggers(&after.p), S_OK);
    EXPECT_EQ(Count(before), 4) << "a snapshot";
    EXPECT_NE(before.p, after.p);
    ESdtTrigger trigger{};
    configuration->get_Trigger(&trigger);
    LONG offered = 0;
    after->get_Item(1, &offered);
    EXPECT_EQ(trigger, offered);
    EXPECT_EQ(configuration->put_Trigger(ESdtTriggerMsAis), kInvalidArgument);

    // Two layers are written straight into the record, past the checks of the put. The getter has
    // a single value to return, so it fails rather than pick one.
    sdt1->GetConfiguration().Layer().SetValue(ListContainer<std::uint16_t>{4, 13});
    EXPECT_EQ(configuration->get_Layer(&layer), kUnexpectedFailure);
    EXPECT_EQ(LastError(), "This method should not be used with more than one layer");
}

TEST_F(SdtComTest, TheResultsReadAsRawCurrencyAndTheAlarmIsASnapshot) {
    CComPtr<ISdtStatisticRx> statistic = Statistic();
    using Getter = HRESULT (ISdtStatisticRx::*)(VARIANT*);
    // Member pointers let one loop put the six getters through the same checks, for a zero result
    // and for a null argument.
    const Getter getters[] = {&ISdtStatisticRx::get_ShortestTime, &ISdtStatisticRx::get_LongestTime,
                              &ISdtStatisticRx::get_LastTime,     &ISdtStatisticRx::get_AverageTime,
                              &ISdtStatisticRx::get_TotalCount,   &ISdtStatisticRx::get_TotalTime};
    for (Getter get : getters) {
        CComVariant value;
        ASSERT_EQ(((*statistic).*get)(&value), S_OK);
        EXPECT_EQ(value.vt, VT_CY);
        EXPECT_EQ(value.cyVal.int64, 0);
        EXPECT_EQ(((*statistic).*get)(nullptr), E_POINTER);
    }
    // Until the receiver is mounted the limit is the largest 64-bit value. Placing it brings the
    // limit down to 300000000, the longest test period.
    EXPECT_EQ(Bound(*statistic, u"LastTime", true).cyVal.int64, 9223372036854775807LL) << "before the first mount";
    EXPECT_EQ(Bound(*statistic, u"AverageTime", false).vt, VT_ERROR);

    Place(*sdt1);
    EXPECT_EQ(Bound(*statistic, u"LastTime", true).cyVal.int64, 300000000);
    // The count travels as the raw integer inside a currency value, which COM scales by 10000. A
    // client reading int64 gets 3, while a conversion to double gives 0.0003.
    sdt1->GetStatistic().TotalCount().Set(3);
    CComVariant count;
    ASSERT_EQ(statistic->get_TotalCount(&count), S_OK);
    EXPECT_EQ(count.cyVal.int64, 3);
    CComVariant shown;
    ASSERT_EQ(VariantChangeType(&shown, &count, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(shown.dblVal, 0.0003);

    CComPtr<IAlarm> first, second;
    ASSERT_EQ(statistic->GetAlarm(SdtAlarmTypeSd, &first.p), S_OK);
    ASSERT_EQ(statistic->GetAlarm(SdtAlarmTypeSd, &second.p), S_OK);
    EXPECT_NE(first.p, second.p);
    // The two differ at the start, so they can be equal only if the calls wrote to them.
    LONG one = -1, two = -2;
    first->get_AlarmedSeconds(&one);
    second->get_AlarmedSeconds(&two);
    EXPECT_EQ(one, two);
    // 1 and -1 lie on either side of the one alarm type, 0. The pointer starts as a non-null dummy
    // to prove that a failed call sets it to null.
    for (LONG type : {1, -1}) {
        IAlarm* none = reinterpret_cast<IAlarm*>(1);
        EXPECT_EQ(statistic->GetAlarm(static_cast<ESdtAlarmType>(type), &none), kUnexpectedFailure) << type;
        EXPECT_EQ(LastError(), "Unable to get SDT Alarm, reference not found");
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(SdtComTest, OnlyVariantTrueStartsTheMeasurementAndEveryPutIsSent) {
    CComPtr<ISdtInjectionRx> injection = Injection();
    VARIANT_BOOL status = VARIANT_TRUE;
    ASSERT_EQ(injection->get_MeasurementStatus(&status), S_OK);
    EXPECT_EQ(status, VARIANT_FALSE);
    // A put on an unplaced receiver is refused as read-only, although reading already works.
    EXPECT_EQ(injection->put_MeasurementStatus(VARIANT_TRUE), kReadOnly) << "not reserved yet";
    Place(*sdt1);
    application.platform.Take();
    ASSERT_EQ(injection->put_MeasurementStatus(VARIANT_TRUE), S_OK);
    injection->get_MeasurementStatus(&status);
    EXPECT_EQ(status, VARIANT_TRUE);
    EXPECT_FALSE(application.platform.Take().empty());
    ASSERT_EQ(injection->put_MeasurementStatus(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(application.platform.Take().empty()) << "an equal value is sent again";
    // VARIANT_TRUE is -1, so a plain 1 is not it: the put succeeds but switches the measurement
    // off.
    ASSERT_EQ(injection->put_MeasurementStatus(1), S_OK);
    injection->get_MeasurementStatus(&status);
    EXPECT_EQ(status, VARIANT_FALSE);
    EXPECT_EQ(injection->get_MeasurementStatus(nullptr), E_POINTER);
}

TEST_F(SdtComTest, MountEntersTheThreeKeysAndUnmountRemovesThem) {
    // The records exist before any mount, and a receiver has no trigger record of its own. What
    // mounting adds is the COM objects' keys.
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("SdtRx_1", "SdtTriggers")), nullptr);
    for (const char* name : {"SdtConfiguration", "SdtInjection", "SdtStatistic", "SdtAppParam"})
        EXPECT_NE(application.manager.Find(DbObjectIdentifier("SdtRx_1", name)), nullptr) << name;
    Place(*sdt1);
    for (const char* key : {"SdtConfiguration", "SdtStatistic", "SdtInjection"}) {
        EXPECT_TRUE(Entered(kPath + key)) << key;
        // The second receiver's path must stay empty, since only the first one was placed.
        EXPECT_FALSE(Entered("/Pirrow/ServiceDisruption[@id='2']/" + std::string(key))) << key;
    }
    EXPECT_EQ(sdt1->GetDescription(), kPath);
    sdt1->Unmount();
    for (const char* key : {"SdtConfiguration", "SdtStatistic", "SdtInjection"}) EXPECT_FALSE(Entered(kPath + key));
    EXPECT_EQ(sdt1->GetDescription(), "INVALID");
}

TEST_F(SdtComTest, AHandlerThatCannotBeFoundLeavesTheMountAtOnce) {
    // The placement is written by hand here so that it can name a handler that does not exist.
    DbSdtAppParam& parameters = sdt1->GetSdtAppParam();
    parameters.RegisterOwner(&owner);
    parameters.SetAutoUpdate(false);
    parameters.SetActiveDataPath(kDataPath);
    parameters.SetActiveTCH("Nobody");
    parameters.SetAutoUpdate(true);
    // Caught by hand instead of with a throw macro, so that the text can be compared too.
    try {
        sdt1->Mount(kPath, 0);
        ADD_FAILURE() << "mounted";
    } catch (const ExceptionBase& e) {
        EXPECT_STREQ(e.what(), "Unable to retreive a reference to TestCaseHandler");
    }
    // The controllers are reset before the base mount enters keys, so a throw there leaves neither
    // a key nor the new description behind.
    EXPECT_FALSE(Entered(kPath + "SdtConfiguration"));
    EXPECT_NE(sdt1->GetDescription(), kPath);
}

TEST_F(SdtComTest, AfterTeardownEveryMethodAnswersEPointer) {
    Place(*sdt1);
    // These references keep the COM objects alive through the teardown below, as a client's would.
    // The calls must then answer with an error instead of reaching records or controllers that are
    // gone.
    CComPtr<ISdtConfigurationRx> configuration = Configuration();
    CComPtr<ISdtStatisticRx> statistic = Statistic();
    CComPtr<ISdtInjectionRx> injection = Injection();
    sdt1->Unmount();
    // Controllers go before the records because they refer to them.
    sdt1->DestroyControllers();
    sdt1->DestroyComObjects();
    LONG period = 0;
    CComVariant time;
    VARIANT_BOOL status = 0;
    EObjectState state{};
    EXPECT_EQ(configuration->get_TestPeriod(&period), E_POINTER);
    EXPECT_EQ(configuration->put_Layer(ESdtLayerMs), E_POINTER);
    EXPECT_EQ(configuration->GetObjectState(&state), E_POINTER);
    EXPECT_EQ(statistic->get_LastTime(&time), E_POINTER);
    EXPECT_EQ(injection->get_MeasurementStatus(&status), E_POINTER);
    EXPECT_EQ(injection->put_MeasurementStatus(VARIANT_TRUE), E_POINTER);
    sdt1->DestroyDbObjects();
    EXPECT_EQ(statistic->get_LastTime(&time), E_POINTER);
    // The records come back first, because the controllers take references to them when they are
    // made.
    sdt1->CreateDbObjects();
    sdt1->CreateComObjects();
    sdt1->CreateControllers();
}

}  // namespace
