/*
 * Exercises the external timing pair through its COM interfaces and directly on its records. The
 * fixture starts both directions against a recording platform, and the tests then change one side
 * and read values, valid sets and states on either. Changes made through COM show which requests
 * are refused, while changes made on a record show how the controllers correct what has already
 * arrived. Further tests cover records that were never started and the connection points of the
 * four COM classes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/timing/tests/external_timing_start.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "platform/com/com_ptr.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;
using Bytes = std::set<std::uint8_t>;

// By name, as a client finds it: the controllers reach the same members by row.
TimingByte& ByName(DbExternalTimingConfigurationCoupled& record, const char* name) {
    // Neither the lookup nor the cast is checked, so `name` must be an existing member that really
    // is a TimingByte.
    return static_cast<TimingByte&>(*record.FindMember(DbDataIdentifier(name)));
}

// Both directions started as the server starts its sub-applications:
// objects, COM objects and controllers of both, then activation.
class ExternalTimingTest : public ControllerTest {
protected:
    ExternalTimingTest() {
        application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        // Set before Start, so that the COM objects made there can be found through this manager.
        application.SetInterfaceManager(&interfaces);
        timing_testing::Start(tx, rx, application);
    }
    // Stop also runs after a test that has already called DestroyComObjects itself, so that call
    // must tolerate being repeated.
    ~ExternalTimingTest() override { timing_testing::Stop(tx, rx); }
    template <class Itf>
    CComPtr<Itf> Find(const std::string& key) {
        // The result is empty both when the key is not entered and when the object does not offer
        // Itf. Tests that dereference it straight away rely on the key being present.
        CComPtr<IDispatch> found;
        interfaces.GetInterface(key, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    CComPtr<IExternalTimingConfigurationRx> Receive() {
        return Find<IExternalTimingConfigurationRx>("/Pirrow/ExternalTimingRx/Configuration");
    }
    CComPtr<IExternalTimingConfigurationTx> Transmit() {
        return Find<IExternalTimingConfigurationTx>("/Pirrow/ExternalTimingTx/Configuration");
    }
    static std::uint8_t Value(DbExternalTimingConfigurationCoupled& record, const char* name) {
        return ByName(record, name).GetValue();
    }
    static Bytes Valid(DbExternalTimingConfigurationCoupled& record, const char* name) {
        return ByName(record, name).GetValidValues();
    }
    // Takes any record and reads the state from the member's base type, so it serves alarms and
    // frequencies as well as timing bytes.
    static std::uint32_t State(DbObject& record, const char* name) {
        return record.FindMember(DbDataIdentifier(name))->GetState();
    }
    // As the module or a restored test sets it, unchecked.
    static void Arrives(DbExternalTimingConfigurationCoupled& record, const char* name, std::uint8_t value) {
        // Set takes even a value that the COM put would refuse, and the tests see the corrected
        // result after Update.
        ByName(record, name).Set(value);
        record.Update();
    }
    template <class List>
    static Bytes Items(List* list) {
        LONG count = 0;
        list->get_Count(&count);
        Bytes items;
        // The list counts from 1. `item` starts at -1, so a get_Item that fails without writing
        // would show up as 255 in the set. Being a set, the result says nothing about order or
        // duplicates.
        for (LONG i = 1; i <= count; ++i) {
            LONG item = -1;
            list->get_Item(i, &item);
            items.insert(static_cast<std::uint8_t>(item));
        }
        return items;
    }

    // Declared before the hosts, so it outlives them when the fixture is destroyed.
    quor::transport::ComInterfaceManager interfaces;
    SubAppExternalTimingTxHost tx;
    SubAppExternalTimingRxHost rx;
};

TEST_F(ExternalTimingTest, TheFourKeysResolveUntilTheComObjectsGo) {
    const char* keys[] = {"/Pirrow/ExternalTimingTx/Configuration", "/Pirrow/ExternalTimingTx/Statistic",
                          "/Pirrow/ExternalTimingRx/Configuration", "/Pirrow/ExternalTimingRx/Statistic"};
    for (const char* key : keys) EXPECT_TRUE(Find<IBaseObject>(key)) << key;
    // This reference keeps the COM object alive after its key is gone, so the last check can show
    // that a client still holding it gets an error and not a stale record.
    CComPtr<IExternalTimingConfigurationRx> held = Receive();
    rx.DestroyComObjects();
    tx.DestroyComObjects();
    for (const char* key : keys) EXPECT_FALSE(Find<IBaseObject>(key)) << key;
    EExternalTimingInterfaceType type{};
    EXPECT_EQ(held->get_InterfaceType(&type), E_POINTER) << "unbound";
}

TEST_F(ExternalTimingTest, ATransmitDs1LeavesAReceiveE1BncNoTypeAndSendsIt) {
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeDs1), S_OK);
    // The refusal comes from the pairing and not from the type itself: a later test sets the same
    // type on the receiver while the transmitter has no interface.
    EXPECT_EQ(Receive()->put_InterfaceType(ExtTimingIfTypeE1Bnc), kInvalidArgument);
    // Empties the recording, so that the count below covers only what the arriving value causes.
    application.platform.Take();
    Arrives(rx.GetConfiguration(), "InterfaceType", ExtTimingIfTypeE1Bnc);
    EXPECT_EQ(Value(rx.GetConfiguration(), "InterfaceType"), ExtTimingIfTypeNone);
    EXPECT_GE(application.platform.Take().size(), 2u) << "as it came, then corrected";
    // The correction to no type carries on to the dependent members: their valid sets become empty
    // and their states NA.
    EXPECT_EQ(Valid(rx.GetConfiguration(), "Framing"), Bytes{});
    EXPECT_EQ(Valid(rx.GetConfiguration(), "LineCoding"), Bytes{});
    EXPECT_EQ(State(rx.GetConfiguration(), "Framing"), NA);
    EXPECT_EQ(State(rx.GetConfiguration(), "LineCoding"), NA);
    CComPtr<IExternalTimingInterfaceTypeList> types;
    ASSERT_EQ(Receive()->GetAvailableInterfaceTypes(&types.p), S_OK);
    EXPECT_EQ(Items(types.p), (Bytes{0, 1}));
    // A known mode is refused as read-only, while the out-of-range 3 is refused as an invalid
    // argument in the same state. The value is thus judged before the state.
    EXPECT_EQ(Receive()->put_TerminationMode(TerminationModeMon), kReadOnly) << "no interface";
    EXPECT_EQ(Receive()->put_TerminationMode(static_cast<ETerminationMode>(3)), kInvalidArgument);
}

TEST_F(ExternalTimingTest, SharedSettingsFollowBetweenLikeInterfaces) {
    // Both DS1: the framing follows either way.
    ASSERT_EQ(Receive()->put_InterfaceType(ExtTimingIfTypeDs1), S_OK);
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeDs1), S_OK);
    ASSERT_EQ(Transmit()->put_Framing(ExtTimingFramingEsf), S_OK);
    EXPECT_EQ(Value(rx.GetConfiguration(), "Framing"), ExtTimingFramingEsf);
    ASSERT_EQ(Receive()->put_Framing(ExtTimingFramingSf), S_OK);
    EXPECT_EQ(Value(tx.GetConfiguration(), "Framing"), ExtTimingFramingSf);
    // DS1 offers six line build-outs and leaves the member ED. The E1 Bantam and 2 MHz cases below
    // narrow it to the single value 6 and the state NA.
    EXPECT_EQ(Valid(tx.GetConfiguration(), "Lbo"), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(State(tx.GetConfiguration(), "Lbo"), ED);

    // E1 BNC against E1 Bantam: framing and coding follow, the types stay.
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeNone), S_OK);
    // The transmitter had to leave DS1 first, because against a DS1 transmitter this type is
    // refused.
    ASSERT_EQ(Receive()->put_InterfaceType(ExtTimingIfTypeE1Bnc), S_OK);
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeE1Bantam), S_OK);
    EXPECT_EQ(Valid(tx.GetConfiguration(), "Framing"), (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(Valid(tx.GetConfiguration(), "LineCoding"), (Bytes{1, 2}));
    // Both values lie in the valid sets just checked. They are put on the transmitter only, so
    // finding them on the receiver shows that they were copied.
    ASSERT_EQ(Transmit()->put_Framing(ExtTimingFramingPcm31Crc), S_OK);
    ASSERT_EQ(Transmit()->put_LineCoding(LineCodingAmi), S_OK);
    EXPECT_EQ(Value(rx.GetConfiguration(), "Framing"), ExtTimingFramingPcm31Crc);
    EXPECT_EQ(Value(rx.GetConfiguration(), "LineCoding"), LineCodingAmi);
    EXPECT_EQ(Value(rx.GetConfiguration(), "InterfaceType"), ExtTimingIfTypeE1Bnc);
    EXPECT_EQ(Value(tx.GetConfiguration(), "InterfaceType"), ExtTimingIfTypeE1Bantam);
    EXPECT_EQ(Valid(tx.GetConfiguration(), "Lbo"), Bytes{6});
    EXPECT_EQ(State(tx.GetConfiguration(), "Lbo"), NA);
    // 3 lies outside the valid set {1, 2} checked above.
    EXPECT_EQ(Transmit()->put_LineCoding(static_cast<ELineCoding>(3)), kInvalidArgument);
    ASSERT_EQ(Receive()->put_InterfaceType(ExtTimingIfTypeNone), S_OK);
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfType2Mhz), S_OK);
    EXPECT_EQ(Valid(tx.GetConfiguration(), "Lbo"), Bytes{6});
    EXPECT_EQ(State(tx.GetConfiguration(), "Lbo"), NA);
}

TEST_F(ExternalTimingTest, A2MhzReceiverCopiesNothingAndShowsOnlyLosAndFrequency) {
    ASSERT_EQ(Receive()->put_InterfaceType(ExtTimingIfType2Mhz), S_OK);
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeE1Bantam), S_OK);
    // The transmitter's E1 type has framings to offer, yet the receiver's set stays empty and its
    // own type is kept.
    EXPECT_EQ(Valid(rx.GetConfiguration(), "Framing"), Bytes{});
    EXPECT_EQ(Value(rx.GetConfiguration(), "InterfaceType"), ExtTimingIfType2Mhz);
    DbExternalTimingStatisticRx& statistic = rx.GetStatistic();
    EXPECT_EQ(State(statistic, "AlarmLof"), NA);
    EXPECT_EQ(State(statistic, "AlarmAis"), NA);
    EXPECT_EQ(State(statistic, "AlarmLos"), RO);
    EXPECT_EQ(State(statistic, "AlarmFrequency"), RO);
    EXPECT_EQ(State(statistic, "Frequency"), RO);
    EXPECT_EQ(State(statistic, "NominalFrequency"), RO);

    // The alarm is written into its container in place, and the states are read only after the
    // explicit Notify. Frequency was RO just above and is PE now, so a present loss alarm alone
    // changes it.
    static_cast<DbData<AlarmContainer>&>(*statistic.FindMember(DbDataIdentifier("AlarmLos")))
        .GetModifiableValue()
        .Set(AlarmStatePresent, AlarmStatePresent, 1);
    statistic.Notify(nullptr, 0x02);
    EXPECT_EQ(State(statistic, "Frequency"), PE) << "the signal is lost";
    EXPECT_EQ(State(statistic, "FrequencyOffset"), PE);
}

TEST_F(ExternalTimingTest, WithoutAnInterfaceNothingButTheTypeIsApplicable) {
    // Nothing has been set since Start, so these are the states that activation leaves.
    for (const char* member : {"ClockMode", "Framing", "LineCoding", "Lbo"})
        EXPECT_EQ(State(tx.GetConfiguration(), member), NA) << member;
    EXPECT_EQ(State(tx.GetConfiguration(), "InterfaceType"), ED);
    for (const char* alarm : {"AlarmLos", "AlarmLof", "AlarmAis", "AlarmFrequency"})
        EXPECT_EQ(State(rx.GetStatistic(), alarm), NA) << alarm;
    EXPECT_EQ(State(rx.GetStatistic(), "Frequency"), PE);
    EXPECT_EQ(State(rx.GetStatistic(), "FrequencyOffset"), PE);

    CComPtr<IExternalTimingClockModeList> modes;
    ASSERT_EQ(Transmit()->GetAvailableClockModes(&modes.p), S_OK);
    EXPECT_EQ(Items(modes.p), (Bytes{0, 1, 2}));
    // The clock mode is NA without an interface, so a type is set first. The refusal of Backplane
    // then concerns the value itself, as the accepted Recovered confirms.
    ASSERT_EQ(Transmit()->put_InterfaceType(ExtTimingIfTypeDs1), S_OK);
    EXPECT_EQ(Transmit()->put_ClockMode(ExtTimingClockModeBackplane), kInvalidArgument);
    EXPECT_EQ(Transmit()->put_ClockMode(ExtTimingClockModeRecovered), S_OK);
}

TEST_F(ExternalTimingTest, TheStatisticsGiveExactRatesAndAlarmsByType) {
    DbExternalTimingStatisticRx& statistic = rx.GetStatistic();
    auto rx_statistic = Find<IExternalTimingStatisticRx>("/Pirrow/ExternalTimingRx/Statistic");
    CComVariant value;
    ASSERT_EQ(rx_statistic->get_NominalFrequency(&value), S_OK);
    EXPECT_EQ(value.vt, VT_CY);
    // The rate is the raw integer inside the currency value. Automation scales that type by 10000,
    // so a client reading it as currency would see 204.8 and must use int64 instead.
    EXPECT_EQ(value.cyVal.int64, 2048000);
    // The offset is stored as -5 at once, but the getter gives 0 until a frequency is present.
    // Setting Frequency to 1544000 is enough to reveal the stored -5.
    static_cast<DbData<std::int64_t>&>(*statistic.FindMember(DbDataIdentifier("FrequencyOffset"))).Set(-5);
    ASSERT_EQ(rx_statistic->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, 0) << "nothing received";
    static_cast<DbData<std::uint64_t>&>(*statistic.FindMember(DbDataIdentifier("Frequency"))).Set(1544000);
    ASSERT_EQ(rx_statistic->get_FrequencyOffset(&value), S_OK);
    EXPECT_EQ(value.cyVal.int64, -5);
    CComPtr<IAlarm> alarm;
    EXPECT_EQ(rx_statistic->GetAlarm(ExtTimingAlarmTypeRxFrequency, &alarm.p), S_OK);
    // Empties the pointer before it is reused as an output, so the check after the refused call
    // can show that nothing was written.
    alarm.Release();
    EXPECT_EQ(rx_statistic->GetAlarm(static_cast<EExternalTimingAlarmTypeRx>(4), &alarm.p), E_INVALIDARG);
    EXPECT_FALSE(alarm);
    auto tx_statistic = Find<IExternalTimingStatisticTx>("/Pirrow/ExternalTimingTx/Statistic");
    EXPECT_EQ(tx_statistic->GetAlarm(ExtTimingAlarmTypeTxLoc, &alarm.p), S_OK);
    EXPECT_EQ(tx_statistic->GetAlarm(ExtTimingAlarmTypeTxLoc, nullptr), E_POINTER);
}

// Works on bare records without application, controllers or activation, so it sees only what the
// constructors and SetDefaults do. The line build-out goes from 0 to 6 on the reset.
TEST(ExternalTimingRecords, ANewTransmitterHoldsNoClockModeOrLineBuildOutUntilItsReset) {
    DbExternalTimingConfigurationTx configuration(DbObjectIdentifier("ExtTimingTx", "Configuration"));
    EXPECT_EQ(ByName(configuration, "Lbo").GetValue(), 0);
    EXPECT_TRUE(ByName(configuration, "ClockMode").GetValidValues().empty());
    EXPECT_EQ(ByName(configuration, "Framing").GetValidValues().size(), 6u);
    configuration.SetDefaults();
    EXPECT_EQ(ByName(configuration, "Lbo").GetValue(), 6);
    DbExternalTimingStatisticRx statistic(DbObjectIdentifier("ExtTimingRx", "Statistic"));
    // A started receiver reports 2048000 here, so that rate does not come from the record's
    // constructor.
    EXPECT_EQ(statistic.Wide().Value("NominalFrequency"), 0);
}

// Each class has a second point, for its own events: it takes a sink and
// carries nothing, while NotifyUpdate still reaches the sinks of
// IBaseObjectEvents.
template <class Itf>
void OwnEventsPointTakesASinkBesideTheNotifications(IUnknown* object, DbObject& record, DbManager& manager) {
    SCOPED_TRACE(std::string(Itf::interface_name));
    using Own = typename Itf::events_type;
    using host_testing::EventSink;
    CComQIPtr<IConnectionPointContainer> container(object);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(Own::iid, &point.p), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, Own::iid);
    CComPtr<EventSink<Own>> own;
    CComPtr<EventSink<IBaseObjectEvents>> base;
    ASSERT_EQ(EventSink<Own>::CreateInstance(&own.p), S_OK);
    ASSERT_EQ(EventSink<IBaseObjectEvents>::CreateInstance(&base.p), S_OK);
    const DWORD own_cookie = host_testing::Advise<Own>(object, own->GetUnknown());
    const DWORD base_cookie = host_testing::Advise<IBaseObjectEvents>(object, base->GetUnknown());
    EXPECT_NE(own_cookie, 0u);
    ASSERT_NE(base_cookie, 0u);
    {
        // The inner block ends the key before the wait below, so it is not held while the sink is
        // awaiting its call.
        DbAccessKey key(&manager);
        record.NotifyExternalClients();
    }
    const auto heard = base->WaitFor(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, DISPID_NotifyUpdate);
    // Checked after the base sink has heard the notification, so the silence is not merely a
    // matter of looking too early.
    EXPECT_TRUE(own->Calls().empty()) << "its events interface has no events";
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points.p), S_OK);
    // Room for three, though two are expected, so that an unexpected third point would be counted.
    // Next hands out references that the caller owns, hence the Release on each one returned.
    IConnectionPoint* listed[3] = {};
    ULONG count = 0;
    points->Next(3, listed, &count);
    for (ULONG i = 0; i < count; ++i) listed[i]->Release();
    EXPECT_EQ(count, 2u);
    host_testing::Unadvise<Own>(object, own_cookie);
    host_testing::Unadvise<IBaseObjectEvents>(object, base_cookie);
}

TEST_F(ExternalTimingTest, EachClassOffersAPointForItsOwnEvents) {
    // The temporary smart pointer lives until the end of the whole call, which keeps the raw
    // IUnknown argument valid throughout.
    OwnEventsPointTakesASinkBesideTheNotifications<IExternalTimingConfigurationRx>(Receive(), rx.GetConfiguration(),
                                                                                  application.manager);
    OwnEventsPointTakesASinkBesideTheNotifications<IExternalTimingConfigurationTx>(Transmit(), tx.GetConfiguration(),
                                                                                  application.manager);
    // The object is fetched as IBaseObject because the helper needs only IUnknown. The template
    // argument names the interface whose events type is tested.
    OwnEventsPointTakesASinkBesideTheNotifications<IExternalTimingStatisticRx>(
        Find<IBaseObject>("/Pirrow/ExternalTimingRx/Statistic"), rx.GetStatistic(), application.manager);
    OwnEventsPointTakesASinkBesideTheNotifications<IExternalTimingStatisticTx>(
        Find<IBaseObject>("/Pirrow/ExternalTimingTx/Statistic"), tx.GetStatistic(), application.manager);
}

}  // namespace
