/*
 * Runs the same cases on the receive and transmit hosts, mostly through the COM interfaces a
 * client would hold. Rx and Tx name the types of a direction and whether its link loss is tracked,
 * and the fixture mounts the host and finds its objects by name. The cases follow a layer's life:
 * calls before the first mount, edits while mounted and while the test runs, alarms, a second
 * mount, the unmount, and calls after the records are gone. A last plain test copies one
 * direction's configuration to the other without any host.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_rx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "platform/com/connection_point.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

// Each direction with its interfaces.
struct Rx {
    using Host = TestAppExternalEthernetRxHost;
    using Configuration = IExternalEthernetConfigurationRx;
    using Statistic = IExternalEthernetStatisticRx;
    using AlarmType = EExternalEthernetAlarmTypeRx;
    // Decides three expectations below: the summary alarm, the number of logged events and the
    // tracking flag that must survive a mount.
    static constexpr bool kTracked = true;
};
struct Tx {
    using Host = TestAppExternalEthernetTxHost;
    using Configuration = IExternalEthernetConfigurationTx;
    using Statistic = IExternalEthernetStatisticTx;
    using AlarmType = EExternalEthernetAlarmTypeTx;
    static constexpr bool kTracked = false;
};

template <class Direction>
class ExternalEthernetTest : public SectionComTest<typename Direction::Host> {
protected:
    using Base = SectionComTest<typename Direction::Host>;
    ExternalEthernetTest() { this->application.manager.SetAnswerWait(0); }
    void Mount() { this->JoinAndMount(0, 0); }
    // The base depends on the template's parameter, so its members need "this->", and Find needs
    // the "template" keyword to be parsed as a template.
    CComPtr<typename Direction::Configuration> Configuration() {
        return this->template Find<typename Direction::Configuration>("Configuration");
    }
    CComPtr<typename Direction::Statistic> Statistic() {
        return this->template Find<typename Direction::Statistic>("Statistic");
    }
    // The valid values a list gives, in its order.
    template <class List>
    static std::vector<LONG> Values(List* list) {
        // Starts at -1 so that a failed get_Count leaves the loop with nothing to do.
        LONG count = -1;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        std::vector<LONG> values;
        // Items are numbered from 1, so the last index is the count itself.
        for (LONG i = 1; i <= count; ++i) {
            LONG value = -1;
            EXPECT_EQ(list->get_Item(i, &value), S_OK);
            values.push_back(value);
        }
        return values;
    }
    std::vector<LONG> Interfaces(typename Direction::Configuration* configuration) {
        CComPtr<IExternalEthernetSignalInterfaceList> list;
        EXPECT_EQ(configuration->GetAvailableSignalInterfaces(&list.p), S_OK);
        // A missing list gives {-1}, which equals neither the empty list expected before a mount
        // nor the {0} after it.
        return list ? Values(list.p) : std::vector<LONG>{-1};
    }
};

using Directions = ::testing::Types<Rx, Tx>;
TYPED_TEST_SUITE(ExternalEthernetTest, Directions);

TYPED_TEST(ExternalEthernetTest, NothingIsValidBeforeTheFirstMountThenOnlyZeroWhoseLowByteCounts) {
    // Reached before any mount through the host, as a client holding it would.
    CComPtr<typename TypeParam::Configuration> early;
    // No path leads to the object yet, so it is taken from the host by its part number, and
    // QueryInterface adds the reference that the smart pointer later releases.
    this->host.GetComObject(external_ethernet::Configuration)
        ->QueryInterface(TypeParam::Configuration::iid, reinterpret_cast<void**>(&early.p));
    ASSERT_TRUE(early);
    // Even 0 is refused here: the valid set is filled by the controller's reset, which has not yet
    // run.
    EXPECT_EQ(early->put_SignalInterface(ExternalEthernetSignalIfElectrical), kInvalidArgument);
    EXPECT_EQ(this->Interfaces(early), std::vector<LONG>{});
    CComPtr<IExternalEthernetSignalRateList> rates;
    ASSERT_EQ(early->GetAvailableSignalRates(&rates.p), S_OK);
    EXPECT_EQ(this->Values(rates.p), std::vector<LONG>{});

    this->Mount();
    auto configuration = this->Configuration();
    EXPECT_EQ(this->Interfaces(configuration), std::vector<LONG>{0});
    // Passing &rates.p goes round the smart pointer, so the first list must be released by hand or
    // its reference would leak.
    rates.Release();
    ASSERT_EQ(configuration->GetAvailableSignalRates(&rates.p), S_OK);
    LONG item = -1;
    EXPECT_EQ(rates->get_Item(1, &item), S_OK);
    EXPECT_EQ(item, 0);
    // The two ends fail differently: an index below 1 is E_INVALIDARG, one past the count is
    // E_FAIL.
    EXPECT_EQ(rates->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(rates->get_Item(2, &item), E_FAIL);

    EXPECT_EQ(configuration->put_SignalInterface(static_cast<EExternalEthernetSignalInterface>(1)), kInvalidArgument);
    // Empties what was sent so far, so that the next count is of this put alone.
    this->application.platform.Take();
    // 256 is 0x100, whose low byte is 0, so it passes the valid set {0} and reads back as 0; the 1
    // above keeps its low byte and is refused.
    EXPECT_EQ(configuration->put_SignalRate(static_cast<EExternalEthernetSignalRate>(256)), S_OK);
    EXPECT_EQ(this->application.platform.Take().size(), 1u) << "sent although unchanged";
    EExternalEthernetSignalRate rate = static_cast<EExternalEthernetSignalRate>(-1);
    ASSERT_EQ(configuration->get_SignalRate(&rate), S_OK);
    EXPECT_EQ(rate, ExternalEthernetSignalRateGigabitEthernet);

    // The running test makes the configuration read-only, so a valid 0 now fails on the state,
    // while 1 still fails on its value.
    this->TestInjection().Start();
    EXPECT_EQ(configuration->put_SignalInterface(ExternalEthernetSignalIfElectrical), kReadOnly);
    EXPECT_EQ(configuration->put_SignalInterface(static_cast<EExternalEthernetSignalInterface>(1)), kInvalidArgument)
        << "the valid set is checked first";
    EXPECT_EQ(this->host.GetConfiguration().GetState(), RO);
    EXPECT_EQ(configuration->get_SignalInterface(nullptr), E_POINTER);
}

TYPED_TEST(ExternalEthernetTest, EveryAlarmTypeGivesTheLinkLossWhichCountsInTheSummaryOnReceiveOnly) {
    this->Mount();
    auto statistic = this->Statistic();
    // The cast is unchecked and holds only while AlarmLinkLoss exists and is an alarm member.
    auto& member = static_cast<DbData<AlarmContainer>&>(
        *this->host.GetStatistic().FindMember(DbDataIdentifier("AlarmLinkLoss")));
    // The 3 is what get_AlarmedSeconds has to return for each type asked.
    member.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 3);
    // Only 0 has a name in the enumeration; 1 and -1 show that other numbers reach the same alarm.
    for (LONG type : {0, 1, -1}) {
        CComPtr<IAlarm> alarm;
        ASSERT_EQ(statistic->GetAlarm(static_cast<typename TypeParam::AlarmType>(type), &alarm.p), S_OK) << type;
        LONG seconds = -1;
        alarm->get_AlarmedSeconds(&seconds);
        EXPECT_EQ(seconds, 3) << type;
    }
    EXPECT_EQ(statistic->GetAlarm(static_cast<typename TypeParam::AlarmType>(0), nullptr), E_POINTER);

    this->host.UpdateAlarmSummary();
    EXPECT_EQ(this->host.GetStatistic().GetSummaryAlarm(), TypeParam::kTracked);
    EXPECT_EQ(this->handler.events.size(), TypeParam::kTracked ? 1u : 0u);
    // Mounts again without an unmount; the reference to the member stays usable because the record
    // is reset in place.
    this->host.Mount(this->kPath, 0);
    EXPECT_EQ(member.GetValue().GetCurrentState(), AlarmStateInactive) << "a mount clears it";
    EXPECT_EQ(member.GetValue().IsTracking(), TypeParam::kTracked) << "and keeps its tracking";
}

TYPED_TEST(ExternalEthernetTest, OnlyTheBaseEventsHaveAConnectionPoint) {
    this->Mount();
    CComQIPtr<IConnectionPointContainer> container(this->Configuration());
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(TypeParam::Configuration::events_type::iid, &point.p),
              CONNECT_E_NOCONNECTION);
    EXPECT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point.p), S_OK);
    CComQIPtr<IConnectionPointContainer> statistic(this->Statistic());
    // The successful search above left a reference here, which the next search would overwrite.
    point.Release();
    EXPECT_EQ(statistic->FindConnectionPoint(TypeParam::Statistic::events_type::iid, &point.p), CONNECT_E_NOCONNECTION);
}

TYPED_TEST(ExternalEthernetTest, UnmountRemovesTheKeysOfEveryPathMountedSinceTheLastUnmount) {
    this->Mount();
    const std::string other = "/Pirrow/Test[@id='1']/Other/";
    // The layer is still mounted, so the host notes the first path as an earlier one. The unmount
    // then removes the keys of this path through the base and those of the noted path one by one.
    this->host.Mount(other, 0);
    this->host.Unmount();
    for (const std::string& path : {this->kPath, other})
        for (const char* name : {"Configuration", "Statistic"}) {
            CComPtr<IDispatch> found;
            // The pointer alone is judged: it stays null when no object is registered under the
            // key.
            this->interfaces.GetInterface(path + name, &found.p);
            EXPECT_FALSE(found) << path << name;
        }
    this->host.Unmount();  // twice: nothing to remove
}

TYPED_TEST(ExternalEthernetTest, ACallAfterTheRecordsAreGoneIsEPointer) {
    this->Mount();
    auto configuration = this->Configuration();
    auto statistic = this->Statistic();
    // The client's pointers keep the COM objects alive past their records, so each call has to
    // notice the loss and answer with an error.
    this->TearDownHost();
    EExternalEthernetSignalInterface value{};
    EXPECT_EQ(configuration->get_SignalInterface(&value), E_POINTER);
    CComPtr<IAlarm> alarm;
    EXPECT_EQ(statistic->GetAlarm(static_cast<typename TypeParam::AlarmType>(0), &alarm.p), E_POINTER);
}

// Nothing binds a coupling here, but the copy refuses what this side does
// not allow, interface first.
TEST(ExternalEthernetCopy, TakesTheTwinsValuesOnlyWhereValid) {
    // Neither record has had a controller's reset, so the valid sets of this one are still empty
    // and the first value copied is refused.
    DbExternalEthernetConfigurationRx own(DbObjectIdentifier("ExternalEthernetRx", "Configuration"));
    DbExternalEthernetConfigurationTx twin(DbObjectIdentifier("ExternalEthernetTx", "Configuration"));
    const auto refused = db_testing::Refusal([&] { own.SyncFromCoupled(twin); });
    EXPECT_EQ(std::get<1>(refused), "Invalid value");
}

}  // namespace
