// The batteries and mains, the sinks of the power manager's events and
// their relay to the clients, with the service's instance in the test's
// process over the transport and power-manager stand-ins.
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

#include "hardware_access/service/tests/keldrin_fixture.h"
#include "outside/power_manager/power_manager_control.h"
#include "outside/power_manager/tests/recording_sink.h"
#include "platform/com/tests/slot_positions.h"

using namespace keldrin_test;
using PowerMng::IPowerMngInfo;
using PowerMng::IPowerMngSimulation;
using recording::Call;

namespace {

using ClientEvents = recording::Sink<_IKeldrinEvents>;
using ClientSpy = recording::Sink<_IKeldrinSpyEvents>;

// A client that throws out of its handler: what no COM peer may do, but a
// sink in the service's process might.
class ThrowingSpy : public quor::com::ComObject<ThrowingSpy, _IKeldrinSpyEvents> {
public:
    // The exception leaves Invoke on the thread that relays the event and reaches the relay's own
    // code directly, since client and service share a process. The relay must catch it there to go
    // on to the next client.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        throw std::runtime_error("client");
    }
};

// A client that reads the mains from its handler.
class CallingBack : public quor::com::ComObject<CallingBack, _IKeldrinEvents> {
public:
    // A plain pointer that adds no reference: whoever sets it must keep the service alive for as
    // long as events may arrive. It must be set before the client is advised, because the handler
    // uses it unchecked.
    IPowerManagement* service = nullptr;
    // Starts at -2, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a handler that
    // did not run, or whose call failed, cannot pass for an answer. It is atomic because the
    // relay's thread writes it and the test's thread reads it.
    std::atomic<LONG> answered{-2};
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        VARIANT_BOOL on_line = 0;
        if (SUCCEEDED(service->get_AcLineStatus(&on_line))) answered = on_line;
        return S_OK;
    }
};

// A client whose handler keeps the first event until the test lets it go,
// so that the relay is under way for as long as the test needs.
class HoldingClient : public quor::com::ComObject<HoldingClient, _IKeldrinEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // exchange returns the value from before: false for the first event, which goes on to
        // wait, and true for later ones, which return at once. Without this a second event would
        // call set_value again, and a promise throws when it is set twice.
        if (held_.exchange(true)) return S_OK;
        entered_.set_value();
        // The wait has a limit, so a test that fails before LetGo does not hold the relay's thread
        // for good.
        let_go_.wait_for(std::chrono::seconds(10));
        return S_OK;
    }
    // A promise hands out its future once and throws on a second request, so call this once per
    // client. False means that no event arrived within ten seconds.
    bool WaitUntilHeld() { return entered_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void LetGo() { release_.set_value(); }

private:
    std::atomic<bool> held_{false};
    std::promise<void> entered_;
    std::promise<void> release_;
    // Must be declared after release_, since members are initialised in the order of their
    // declaration and this one takes its future from that promise.
    std::shared_future<void> let_go_ = release_.get_future().share();
};

// A client that switches the backplane off from its handler, on the power
// manager's thread, which disconnects the sinks relaying to it.
class SwitchingOff : public quor::com::ComObject<SwitchingOff, _IKeldrinEvents> {
public:
    IKeldrin4* service = nullptr;
    // E_PENDING stands for "no event handled yet". A test that reads it back unchanged knows that
    // the handler did not finish its call.
    std::atomic<HRESULT> answered{E_PENDING};
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Once an answer is stored, later events leave the backplane alone, so the recorded result
        // stays that of the first switch-off.
        if (answered == E_PENDING) answered = service->SetBackplane8PowerState(VARIANT_FALSE);
        return S_OK;
    }
};

class KeldrinPowerTest : public KeldrinTest {
protected:
    // The class is registered before a test starts the service, so that it can already be created
    // when the portable platform connects.
    void SetUp() override {
        KeldrinTest::SetUp();
        ASSERT_EQ(stand_in::RegisterStandIn(QUOR_POWER_MNG), S_OK);
    }
    // The order matters: the clients' connections are ended while the service is still there to
    // end them, then the service stops and lets go of the power manager, and the simulation is
    // released after that.
    void TearDown() override {
        connections_.Clear();
        Stop();
        power_.Release();
        KeldrinTest::TearDown();
    }
    // Reset comes after the service has connected and clears the simulation's state, yet the sinks
    // stay connected, as the sink counts of one in a later test show. An ASSERT in this helper
    // ends the helper and not the test, so a test that must not go on after a failure wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    void StartPortable() {
        Start(kPortable);
        ASSERT_EQ(started_, S_OK);
        ASSERT_EQ(PowerMng::get_simulation(&power_), S_OK);
        ASSERT_EQ(power_->Reset(), S_OK);
    }
    // Events are relayed on another thread, so what a client has recorded is complete once this
    // returns. It waits for ten seconds at the longest and fails the test after that.
    void Delivered() { ASSERT_EQ(power_->WaitForEvents(10000), S_OK); }

    CComPtr<IPowerMngSimulation> power_;
    recording::Connections connections_;
};

// Clients call the properties by position, in the order of the interface.
TEST(PowerManagementPositions, PropertiesSitInTheirOrder) {
    using namespace quor::com::testing;
// Makes one table row per property: its getter's name, the slot it really has, and the slot its id
// calls for. A property with id 1 is expected at 2 + 1 = 3, which, counted from 0, is the first
// place after the three methods of IUnknown.
#define QUOR_POWER_POSITION(id, name, params, vts) {"get_" #name, SlotOf(&IPowerManagement::get_##name), 2 + id},
    const Position positions[] = {QUOR_IPOWERMANAGEMENT_PROPERTIES(QUOR_POWER_POSITION)};
#undef QUOR_POWER_POSITION
    ExpectPositions(positions);
    EXPECT_NE(quor::com::proxy_layout(IPowerManagement::iid), nullptr) << "carried across processes";
}

TEST_F(KeldrinPowerTest, OnTheRackEveryPropertyHasItsFixedAnswer) {
    Start();
    auto power = As<IPowerManagement>();
    // The starting values differ from the expected answers, -1 against 0 here and the opposite
    // truth values below, so a getter that returns S_OK without writing its result is found out.
    LONG count = -1, capacity = -1, left = -1, designed = -1, full = -1, current = -1, state = -1;
    VARIANT_BOOL on_line = 0, present = -1;
    ASSERT_EQ(power->get_AcLineStatus(&on_line), S_OK);
    ASSERT_EQ(power->get_DeviceQuantity(&count), S_OK);
    ASSERT_EQ(power->get_CurrentCapacity(&capacity), S_OK);
    ASSERT_EQ(power->get_EstimatedTimeLeft(&left), S_OK);
    EXPECT_EQ(on_line, VARIANT_TRUE);
    EXPECT_EQ((std::vector<LONG>{count, capacity, left}), (std::vector<LONG>{0, 0, 0}));
    // With a device quantity of 0 none of these indexes names a battery: the first, one further on
    // and a negative one. The rack does not refuse them; it answers S_OK with a null string, false
    // or zero.
    for (LONG index : {0, 3, -1}) {
        BSTR name = nullptr, maker = nullptr, chemistry = nullptr;
        ASSERT_EQ(power->get_BatteryPresent(index, &present), S_OK);
        ASSERT_EQ(power->get_BatteryName(index, &name), S_OK);
        ASSERT_EQ(power->get_BatteryManufacturer(index, &maker), S_OK);
        ASSERT_EQ(power->get_BatteryChemistry(index, &chemistry), S_OK);
        ASSERT_EQ(power->get_BatteryDesignedCapacity(index, &designed), S_OK);
        ASSERT_EQ(power->get_BatteryFullChargedCapacity(index, &full), S_OK);
        ASSERT_EQ(power->get_BatteryCurrentCapacity(index, &current), S_OK);
        ASSERT_EQ(power->get_BatteryPowerState(index, &state), S_OK);
        EXPECT_EQ(present, VARIANT_FALSE);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(maker, nullptr);
        EXPECT_EQ(chemistry, nullptr);
        EXPECT_EQ((std::vector<LONG>{designed, full, current, state}), (std::vector<LONG>{0, 0, 0, 0}));
    }
    // Without a power manager there is nothing to listen to, so neither sink is made.
    EXPECT_EQ(keldrin_->PowerSink(), nullptr);
    EXPECT_EQ(keldrin_->ThermalSink(), nullptr);
}

TEST_F(KeldrinPowerTest, ANullOutPointerIsInvalidPointerNamingIPowerManagement) {
    Start();
    auto power = As<IPowerManagement>();
    // All twelve getters are called here, and the list's elements are evaluated from left to
    // right. Index 0 is given although the rack has no battery, so the null pointer is the one
    // thing that can be refused.
    const std::vector<HRESULT> answers{power->get_DeviceQuantity(nullptr),
                                       power->get_AcLineStatus(nullptr),
                                       power->get_CurrentCapacity(nullptr),
                                       power->get_EstimatedTimeLeft(nullptr),
                                       power->get_BatteryPresent(0, nullptr),
                                       power->get_BatteryName(0, nullptr),
                                       power->get_BatteryManufacturer(0, nullptr),
                                       power->get_BatteryChemistry(0, nullptr),
                                       power->get_BatteryDesignedCapacity(0, nullptr),
                                       power->get_BatteryFullChargedCapacity(0, nullptr),
                                       power->get_BatteryCurrentCapacity(0, nullptr),
                                       power->get_BatteryPowerState(0, nullptr)};
    EXPECT_EQ(answers, std::vector<HRESULT>(12, E_POINTER));
    // Called once more by itself, so that the error information taken next belongs to a known
    // call. The names in it are the service's own, because the refusal happens in the service and
    // not in a power manager.
    power->get_BatteryName(1, nullptr);
    const PostedError error = TakeError();
    EXPECT_EQ(error.description, u"Invalid pointer");
    EXPECT_EQ(error.source, u"Quor.Ostran.Keldrin.1");
    EXPECT_EQ(error.guid, IPowerManagement::iid);
}

TEST_F(KeldrinPowerTest, ThePortablePlatformAnswersFromItsPowerManager) {
    StartPortable();
    // Setting battery 0 is what makes the device quantity 1 below; the reset in StartPortable left
    // none.
    ASSERT_EQ(power_->SetBattery(0, CComBSTR(u"<battery name='Pack A' designed='56000'/>")), S_OK);
    // Passes a plain 1 on purpose: VARIANT_TRUE is -1, so the getter has to convert the value and
    // not just copy it.
    ASSERT_EQ(power_->SetAcLine(1), S_OK);
    auto power = As<IPowerManagement>();
    LONG count = 0, designed = 0;
    VARIANT_BOOL on_line = 0;
    BSTR name = nullptr;
    ASSERT_EQ(power->get_DeviceQuantity(&count), S_OK);
    ASSERT_EQ(power->get_AcLineStatus(&on_line), S_OK);
    ASSERT_EQ(power->get_BatteryName(0, &name), S_OK);
    ASSERT_EQ(power->get_BatteryDesignedCapacity(0, &designed), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(on_line, VARIANT_TRUE) << "1 from the power manager is true";
    EXPECT_EQ(std::u16string(quor::com::bstr_view(name)), u"Pack A");
    // The string returned through the out pointer belongs to the caller, who must free it.
    SysFreeString(name);
    EXPECT_EQ(designed, 56000);

    // A failure keeps the power manager's code and error information.
    ASSERT_EQ(power_->FailOperation(CComBSTR(u"CurrentCapacity"), E_ACCESSDENIED, nullptr, CComBSTR(u"Gauge busy."), 1),
              S_OK);
    LONG capacity = 0;
    // Compare the null-pointer test, where the source and interface are the service's. Here the
    // failure comes from below, and posting a new error over it would lose the text "Gauge busy."
    // and the interface it came from.
    EXPECT_EQ(power->get_CurrentCapacity(&capacity), E_ACCESSDENIED);
    const PostedError error = TakeError();
    EXPECT_EQ(error.description, u"Gauge busy.");
    EXPECT_EQ(error.source, u"Quor.PowerMngVkt70.PowerMng");
    EXPECT_EQ(error.guid, IPowerMngInfo::iid) << "the power manager's error information is kept whole";
}

TEST_F(KeldrinPowerTest, TheConnectionConnectsBothSinksAndTheDisconnectionEndsThem) {
    StartPortable();
    // A plain pointer, good for as long as the connection lasts. It is not used again after the
    // switch-off below.
    CPowerMngEventSink* sink = keldrin_->PowerSink();
    ASSERT_NE(sink, nullptr);
    ASSERT_NE(keldrin_->ThermalSink(), nullptr);
    // One sink object holds two connections, general and spy, each with its own cookie; the
    // thermal events have a sink of their own. A cookie left at kNoCookie would mean there is
    // nothing to disconnect later.
    EXPECT_NE(sink->GeneralCookie(), CHaSystem::kNoCookie);
    EXPECT_NE(sink->SpyCookie(), CHaSystem::kNoCookie);
    EXPECT_NE(keldrin_->ThermalSink()->cookie, CHaSystem::kNoCookie);
    for (LONG set : {PowerMng::kGeneralSinks, PowerMng::kSpySinks, PowerMng::kThermalSinks}) {
        LONG count = 0;
        ASSERT_EQ(power_->GetSinkCount(set, &count), S_OK);
        EXPECT_EQ(count, 1) << set;
    }
    // Switching the backplane off disconnects from the hardware. The counts are then read from the
    // power manager's side, since clearing the service's own pointers would not show that the
    // sinks were really unadvised.
    ASSERT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_FALSE), S_OK);
    EXPECT_EQ(keldrin_->PowerSink(), nullptr);
    EXPECT_EQ(keldrin_->ThermalSink(), nullptr);
    // count starts at -1, so that a zero must have been written by the call.
    for (LONG set : {PowerMng::kGeneralSinks, PowerMng::kSpySinks, PowerMng::kThermalSinks}) {
        LONG count = -1;
        ASSERT_EQ(power_->GetSinkCount(set, &count), S_OK);
        EXPECT_EQ(count, 0) << set;
    }
    // Reconnected: new sinks, over the same book.
    ASSERT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_TRUE), S_OK);
    EXPECT_NE(keldrin_->PowerSink(), nullptr);
}

TEST_F(KeldrinPowerTest, APowerManagerThatRefusesTheSinksFailsTheConnectionAndLeavesNoneConnected) {
    // StartPortable cannot be used: it resets the simulation after the service has connected, and
    // the failure has to be armed before that. So the power manager is made first, then told to
    // fail, and the service is created last.
    Load(kPortable);
    CComPtr<IPowerMngInfo> made;  // the platform, so that its controls exist before the connection
    ASSERT_EQ(CoCreateInstance(PowerMng::CLSID_PowerMng, nullptr, CLSCTX_INPROC_SERVER, IPowerMngInfo::iid,
                               reinterpret_cast<void**>(&made)),
              S_OK);
    ASSERT_EQ(PowerMng::get_simulation(&power_), S_OK);
    ASSERT_EQ(power_->Reset(), S_OK);
    // The spy connection is refused after the general one has succeeded, which leaves a
    // half-finished connection to undo. The count at the end of the test checks that undoing.
    ASSERT_EQ(power_->FailOperation(CComBSTR(u"AdviseSpyEvents"), E_OUTOFMEMORY, nullptr, nullptr, 1), S_OK);
    started_ = CreateKeldrinForService(&instance_);
    // Gets from the interface to the implementation class, which works because the service runs in
    // this process and no proxy lies between. The temporary pointer releases its reference at the
    // end of the statement, so instance_ is what keeps keldrin_ valid.
    keldrin_ = static_cast<CKeldrin*>(static_cast<IKeldrin4*>(CComQIPtr<IKeldrin>(instance_).p));
    // The start-up serves on without the hardware, as after any failed connection.
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_EQ(keldrin_->PowerSink(), nullptr);
    LONG count = -1;
    ASSERT_EQ(power_->GetSinkCount(PowerMng::kGeneralSinks, &count), S_OK);
    EXPECT_EQ(count, 0) << "the general part that was connected is disconnected again";
}

TEST_F(KeldrinPowerTest, EveryEventReachesTheClientsAsTheRelayTablesSay) {
    StartPortable();
    CComPtr<ClientEvents> events;
    CComPtr<ClientSpy> spy;
    ASSERT_EQ(ClientEvents::CreateInstance(&events), S_OK);
    ASSERT_EQ(ClientSpy::CreateInstance(&spy), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinEvents::iid, events->GetUnknown()), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinSpyEvents::iid, spy->GetUnknown()), S_OK);
    ASSERT_EQ(power_->SetBudget(1000, 1000, 1000, 1000, 0), S_OK);

    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    ASSERT_EQ(power_->SetAcLine(VARIANT_TRUE), S_OK);
    ASSERT_EQ(power_->SetCapacity(40), S_OK);
    ASSERT_EQ(power_->SetTimeLeft(600), S_OK);
    ASSERT_EQ(power_->SetBattery(0, CComBSTR(u"<battery/>")), S_OK);
    ASSERT_EQ(power_->RaiseCriticalTemperature(), S_OK);
    // Takes the energy interface from the power manager that the service itself uses, so that the
    // reservation's events pass through the connected sinks.
    CComQIPtr<PowerMng::IPowerMngEnergy> energy(keldrin_->System().GetPowerManager());
    ASSERT_EQ(energy->Reserve(0x2001, 100, 200, 10, 0), S_OK);
    ASSERT_EQ(power_->RaiseChargerFailed(), S_OK);
    ASSERT_EQ(power_->SetCharger(12000), S_OK);
    ASSERT_EQ(power_->SetFanSpeed(2, 3000), S_OK);
    ASSERT_EQ(power_->SetRoomTemperature(41), S_OK);
    // Waits for the whole series before either client is examined; the lists of calls are copied
    // after this.
    Delivered();

    const auto general = events->Calls();
    // Six actions give six general events: the mains twice, then capacity, time left, battery and
    // critical temperature. The energy, charger, fan and room temperature calls that follow add
    // none here.
    ASSERT_EQ(general.size(), 6u);
    EXPECT_EQ(general[0].id, 1);
    EXPECT_EQ(general[0].types, std::vector<VARTYPE>{VT_I2});
    EXPECT_EQ(general[0].values, std::vector<LONG>{0});
    // VARIANT_TRUE arrives as -1, the same 16-bit value that was set, so a client can compare it
    // with VARIANT_TRUE directly.
    EXPECT_EQ(general[1].values, std::vector<LONG>{-1});
    EXPECT_EQ((std::vector<DISPID>{general[2].id, general[3].id, general[4].id, general[5].id}),
              (std::vector<DISPID>{2, 3, 4, 5}));
    EXPECT_EQ(general[2].values, std::vector<LONG>{40});
    EXPECT_EQ(general[3].values, std::vector<LONG>{600});

    const auto relayed = spy->Calls();
    std::vector<DISPID> ids;
    for (const Call& call : relayed) ids.push_back(call.id);
    // Five calls give seven spy events. The first carries the arguments of Reserve, and the last
    // three, 7, 8 and 9, carry those of SetCharger, SetFanSpeed and SetRoomTemperature. The order
    // is checked as well as the ids.
    EXPECT_EQ(ids, (std::vector<DISPID>{3, 2, 1, 6, 7, 8, 9}));
    ASSERT_EQ(relayed.size(), 7u);
    EXPECT_EQ(relayed[0].types, (std::vector<VARTYPE>{VT_I4, VT_I2, VT_I2, VT_I2, VT_I2, VT_I4}));
    // The first five values are the arguments given to Reserve, in their order. The sixth, 1450,
    // was not passed in and comes with the event. The types matter too: the first and last are
    // 32-bit, the four between are 16-bit.
    EXPECT_EQ(relayed[0].values, (std::vector<LONG>{0x2001, 100, 200, 10, 0, 1450}));
    EXPECT_EQ(relayed[1].types, (std::vector<VARTYPE>{VT_I2, VT_I2, VT_I2, VT_I2, VT_I4}));
    EXPECT_EQ(relayed[4].values, std::vector<LONG>{12000});
    EXPECT_EQ(relayed[5].types, (std::vector<VARTYPE>{VT_I4, VT_I4}));
    EXPECT_EQ(relayed[5].values, (std::vector<LONG>{2, 3000}));
    EXPECT_EQ(relayed[6].values, std::vector<LONG>{41});
    // The relay runs on a thread other than the test's, which is why the clients' fields are
    // atomic and why Delivered is needed.
    EXPECT_NE(relayed[6].thread, GetCurrentThreadId());
}

TEST_F(KeldrinPowerTest, AFailingOrThrowingClientKeepsTheEventFromNoOther) {
    StartPortable();
    // Without any client a spy event calls nothing and fails nothing.
    ASSERT_EQ(power_->SetCharger(1), S_OK);
    // Lets the first charger event finish before a client is connected. Otherwise it might still
    // reach them, and the count of two below would not hold.
    Delivered();
    CComPtr<ClientSpy> failing, last;
    CComPtr<ThrowingSpy> throwing;
    ASSERT_EQ(ClientSpy::CreateInstance(&failing), S_OK);
    ASSERT_EQ(ThrowingSpy::CreateInstance(&throwing), S_OK);
    ASSERT_EQ(ClientSpy::CreateInstance(&last), S_OK);
    failing->answer = E_FAIL;
    // The throwing client is connected between the two that are checked. Whichever end the relay
    // starts from, one of the checked clients comes after the throwing one.
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinSpyEvents::iid, failing->GetUnknown()), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinSpyEvents::iid, throwing->GetUnknown()), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinSpyEvents::iid, last->GetUnknown()), S_OK);
    ASSERT_EQ(power_->SetCharger(2), S_OK);
    // The second event shows that a failure does not end a connection: the client that answered
    // E_FAIL to 2 must still receive 3.
    ASSERT_EQ(power_->SetCharger(3), S_OK);
    Delivered();
    for (ClientSpy* sink : {failing.p, last.p}) {
        const auto calls = sink->Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].values, std::vector<LONG>{3});
    }
}

TEST_F(KeldrinPowerTest, AClientCallingBackFromItsHandlerIsServed) {
    StartPortable();
    CComPtr<CallingBack> client;
    ASSERT_EQ(CallingBack::CreateInstance(&client), S_OK);
    client->service = As<IPowerManagement>();
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinEvents::iid, client->GetUnknown()), S_OK);
    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    // The handler calls into the service while the relay is waiting for it. A relay that held a
    // lock the getter needs would not finish, and this wait would run out.
    Delivered();
    // The handler reads the new state, so the power manager had already changed its own value when
    // it announced the event.
    EXPECT_EQ(client->answered, VARIANT_FALSE);
    client->service = nullptr;
}

// ---- the sinks on their own ---------------------------------------------------------

DISPPARAMS Params(std::vector<VARIANT>& reversed) {
    // The result points into the vector and copies nothing, so the vector must outlive it and must
    // not grow meanwhile. COM expects the arguments last first, and there are no named ones.
    return DISPPARAMS{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
}

VARIANT I4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

TEST_F(KeldrinPowerTest, TheThermalSinkRelaysItsTwoEventsOnlyWhileItHasAnOwner) {
    StartPortable();
    CComPtr<ClientSpy> spy;
    ASSERT_EQ(ClientSpy::CreateInstance(&spy), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinSpyEvents::iid, spy->GetUnknown()), S_OK);
    CComPtr<CThermalEventSink> sink;
    ASSERT_EQ(CThermalEventSink::CreateInstance(&sink), S_OK);
    std::vector<VARIANT> fan{I4(3000), I4(2)};  // the last element is the first argument
    std::vector<VARIANT> temperature{I4(41)};
    DISPPARAMS fan_params = Params(fan), temperature_params = Params(temperature);
    // Without an owner the event is dropped but still answered with S_OK, so the sender sees no
    // failure.
    EXPECT_EQ(sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &fan_params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(spy->Calls().empty()) << "no owner yet";
    sink->SetOwner(keldrin_);
    // The thermal interface has events 1 and 2. An unknown id such as 7 is ignored with S_OK, even
    // though 7 is a valid id towards the spy clients.
    EXPECT_EQ(sink->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &fan_params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &fan_params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &temperature_params, nullptr, nullptr, nullptr), S_OK);
    // Clearing the owner cuts the relay at once; the event that follows is accepted and goes
    // nowhere.
    sink->SetOwner(nullptr);
    EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &temperature_params, nullptr, nullptr, nullptr), S_OK);
    const auto calls = spy->Calls();
    // Of five events two were relayed, and they were recorded by the time Invoke returned, so no
    // waiting is needed. The sink renumbers them: its event 1 becomes 8 for the clients and its
    // event 2 becomes 9.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 8);
    // The vector was {3000, 2}, last argument first. The relay gives the client the fan number 2
    // and then the speed 3000, in the order that SetFanSpeed takes them.
    EXPECT_EQ(calls[0].values, (std::vector<LONG>{2, 3000}));
    EXPECT_EQ(calls[1].id, 9);
    EXPECT_EQ(calls[1].values, std::vector<LONG>{41});

    // Its event interface is its IDispatch; it has no type information.
    void* as_events = nullptr;
    void* as_dispatch = nullptr;
    ASSERT_EQ(sink->QueryInterface(PowerMng::_IPowerMngThermalEvents::iid, &as_events), S_OK);
    ASSERT_EQ(sink->QueryInterface(IID_IDispatch, &as_dispatch), S_OK);
    EXPECT_EQ(as_events, as_dispatch);
    // Both queries added a reference, so both are given back, although the two pointers are equal.
    static_cast<IUnknown*>(as_events)->Release();
    static_cast<IUnknown*>(as_dispatch)->Release();
    UINT count = 5;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
}

// The power manager relays on its own thread: the model is not freed under
// an event it is relaying to a client.
TEST_F(KeldrinPowerTest, DestroyingTheModelWaitsForThePowerEventItIsRelaying) {
    ASSERT_NO_FATAL_FAILURE(StartPortable());
    CComPtr<HoldingClient> client;
    ASSERT_EQ(HoldingClient::CreateInstance(&client), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinEvents::iid, client->GetUnknown()), S_OK);
    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    // The stop must begin with the relay already inside the client. Without this wait it could
    // come before the event, and nothing would be tested.
    ASSERT_TRUE(client->WaitUntilHeld());
    connections_.Clear();  // the relay keeps its own reference to the client
    // Stop blocks until the relay is done, so it runs on a thread of its own, which has to join
    // COM for itself. If the test leaves early, the ten-second limit in HoldingClient still lets
    // this thread finish.
    auto stopped = std::async(std::launch::async, [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Stop();
        CoUninitialize();
    });
    // A timeout is the wanted result here: a second after the stop began it is still waiting for
    // the client.
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(1)), std::future_status::timeout)
        << "the model went while its relay was under way";
    client->LetGo();
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(KeldrinPowerTest, AClientMayDisconnectFromTheRelayOfAPowerEvent) {
    ASSERT_NO_FATAL_FAILURE(StartPortable());
    CComPtr<SwitchingOff> client;
    ASSERT_EQ(SwitchingOff::CreateInstance(&client), S_OK);
    CComPtr<IKeldrin4> service = As<IKeldrin4>();
    // The client keeps a plain pointer; the local service variable holds the reference while the
    // event is handled.
    client->service = service;
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinEvents::iid, client->GetUnknown()), S_OK);
    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    Delivered();
    // The disconnection runs on the very thread that is relaying the event. If it waited for that
    // relay as a stop from another thread does, it would wait for itself and the call would not
    // return.
    EXPECT_EQ(client->answered, S_OK);
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_EQ(keldrin_->PowerSink(), nullptr);
}

TEST_F(KeldrinPowerTest, AnEventAfterTheDisconnectionClearedTheOwnerDoesNothing) {
    StartPortable();
    CComPtr<CPowerMngEventSink> sink = keldrin_->PowerSink();  // kept beyond the disconnection
    CComPtr<ClientEvents> events;
    ASSERT_EQ(ClientEvents::CreateInstance(&events), S_OK);
    ASSERT_EQ(connections_.Advise(instance_, _IKeldrinEvents::iid, events->GetUnknown()), S_OK);
    ASSERT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_FALSE), S_OK);
    std::vector<VARIANT> capacity{I4(10)};
    DISPPARAMS params = Params(capacity);
    // The sink outlives its connection through the reference above, as it would if the power
    // manager still held it. With its owner cleared it answers S_OK and does not touch the model.
    EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    CComQIPtr<IDispatch> spy_part(sink->Spy());
    EXPECT_EQ(spy_part->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(events->Calls().empty());
    // The spy part answers its own interface, and the sink's identity.
    CComPtr<IUnknown> identity;
    // By COM's rules, asking either part of an object for IUnknown must give the same pointer, or
    // clients could not tell that both are one object.
    ASSERT_EQ(sink->Spy()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, sink->GetUnknown());
}

}  // namespace
