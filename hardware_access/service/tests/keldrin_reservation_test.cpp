// Reservations through the network model: their announcements, the units'
// locks and chains, ownership per client, and the module reservation object.
#include "hardware_access/service/tests/keldrin_fixture.h"

#include <atomic>
#include <thread>

#include "hardware_access/service/module_reservation.h"
#include "platform/com/remoting_runtime.h"

namespace {

using namespace keldrin_test;
using Pairs = std::vector<std::pair<DISPID, ULONG>>;
using quor::com::CallerIdentity;

namespace remoting = quor::com::remoting;

// Another local process, and a remote-access link served here.
constexpr DWORD kOtherProcess = 4242;
// A remote link is told from a process by its number, which counts up from kFirstNetworkPeer. Both
// kinds are turned into a caller by caller_of and reported as ended through client_gone.
constexpr DWORD kLinkPeer = remoting::kFirstNetworkPeer + 7;
const CallerIdentity kOtherClient = remoting::caller_of(kOtherProcess);
const CallerIdentity kLink = remoting::caller_of(kLinkPeer);

// Starts the service on the default chassis and keeps one IKeldrin pointer for the tests. Calls
// made outside a ServingCall scope count as the test's own, a third client beside kOtherClient and
// kLink.
class ReservationTest : public KeldrinTest {
protected:
    void SetUp() override {
        KeldrinTest::SetUp();
        Start();
        ASSERT_EQ(started_, S_OK);
        keldrin_iface_ = As<IKeldrin>();
    }
    // The interface must be let go before the base class takes the service down.
    void TearDown() override {
        keldrin_iface_ = nullptr;
        KeldrinTest::TearDown();
    }
    // For handles that must exist: a failing call is reported as a test failure and the result is
    // then RES_STS_AVAILABLE. Where a handle is expected to be gone, the tests call the service
    // directly. Handles are unsigned here and signed in the interface, hence the cast, which turns
    // one like 0xFFFF0004 negative.
    EReservationStatus ModuleStatus(ULONG h) {
        EReservationStatus status = RES_STS_AVAILABLE;
        EXPECT_EQ(keldrin_iface_->GetModuleReservationStatus(LONG(h), &status), S_OK);
        return status;
    }
    EReservationStatus UnitStatus(ULONG h) {
        EReservationStatus status = RES_STS_AVAILABLE;
        EXPECT_EQ(keldrin_iface_->GetUnitReservationStatus(LONG(h), &status), S_OK);
        return status;
    }
    CComPtr<IKeldrin> keldrin_iface_;
};

TEST_F(ReservationTest, AReservationReadsAtOnceAndIsAnnouncedFromAnotherThread) {
    auto& k = keldrin_iface_;
    ASSERT_EQ(k->ReserveModule(LONG(kModule12), RES_STS_IN_USE), S_OK);
    // Read before waiting for the announcement: the status changes inside ReserveModule, while the
    // event follows later from another thread.
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_IN_USE);
    ASSERT_TRUE(channel_->WaitForCount(1));
    const Event announced = channel_->Events()[0];
    EXPECT_EQ(announced.id, kReservationStatusChangedEvent);
    EXPECT_EQ(announced.handle, kModule12);
    EXPECT_NE(announced.thread, GetCurrentThreadId());
    // A module in use is refused even to the client that already holds it; reservations are not
    // counted.
    EXPECT_EQ(k->ReserveModule(LONG(kModule12), RES_STS_IN_USE), E_FAIL);
    channel_->Clear();
    // The release is announced on the calling thread before it returns.
    ASSERT_EQ(k->ReleaseModule(LONG(kModule12)), S_OK);
    const auto released = channel_->Events();
    // No wait is needed here, unlike after a reservation, because the event was delivered before
    // ReleaseModule returned.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].id, kReservationStatusChangedEvent);
    EXPECT_EQ(released[0].thread, GetCurrentThreadId());
    EXPECT_EQ(k->ReleaseModule(LONG(kModule12)), E_FAIL);
}

TEST_F(ReservationTest, OnlyTheThreeStatusesAreReservedAndAvailableChangesNothing) {
    auto& k = keldrin_iface_;
    EXPECT_EQ(k->ReserveModule(LONG(kModule11), EReservationStatus(3)), E_INVALIDARG);
    EXPECT_EQ(k->ReserveModule(LONG(kModule11), EReservationStatus(-1)), E_INVALIDARG);
    // Asking for RES_STS_AVAILABLE succeeds but takes nothing, so the real reservation two lines
    // below still finds the module free.
    EXPECT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_AVAILABLE), S_OK);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
    EXPECT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    EXPECT_EQ(k->ReserveModule(0x00000107, RES_STS_IN_USE), E_HANDLE);
}

TEST_F(ReservationTest, ALockedUnitKeepsItsModulesSwitchedOffAndLocked) {
    auto& k = keldrin_iface_;
    ASSERT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    // The unit was not reserved itself; it counts as in use because one of its modules is. That
    // blocks locking it, and the refused lock leaves the other module as it was.
    EXPECT_EQ(UnitStatus(kUnit1), RES_STS_IN_USE);
    EXPECT_EQ(k->ReserveUnit(LONG(kUnit1)), E_FAIL);
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_AVAILABLE);
    ASSERT_EQ(k->ReleaseModule(LONG(kModule11)), S_OK);
    // Empties the log, so that the calls found below come from locking the unit.
    simulation_->ClearLog();
    ASSERT_EQ(k->ReserveUnit(LONG(kUnit1)), S_OK);
    const auto log = CallLog();
    const std::vector<std::string> off = {"SetLights 0.0.1.1 0", "SetPower 0.0.1.1 0"};
    // std::search looks for the two calls side by side and in this order, lights off and then
    // power off. Another call between them would fail the test.
    EXPECT_NE(std::search(log.begin(), log.end(), off.begin(), off.end()), log.end());
    EXPECT_EQ(UnitStatus(kUnit1), RES_STS_LOCKED_FOR_REMOVAL);
    // A module locked through its unit cannot be freed or reserved by itself, even by the client
    // that locked the unit.
    EXPECT_EQ(k->ReleaseModule(LONG(kModule11)), E_FAIL);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_LOCKED_FOR_REMOVAL);
    EXPECT_EQ(k->ReserveModule(LONG(kModule12), RES_STS_IN_USE), E_FAIL);
}

TEST_F(ReservationTest, LockingAChainedUnitLocksTheUnitsBehindIt) {
    // The fixture has already started the default chassis. The pointers into that service and its
    // platform are dropped around the stop, before a new one starts with another set of entries.
    keldrin_iface_ = nullptr;
    Stop();
    simulation_ = nullptr;
    platform_ = nullptr;
    Start(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000"/>
             <entry address="0.0.2.254"/><entry address="0.0.3.15" id="0x4000"/>
             <entry address="0.0.1.14"/><entry address="0.0.2.14"/><entry address="0.0.3.14"/>
             <entry address="0.0.1.1" id="0x2001"/><entry address="0.0.2.1" id="0x2001"/>
             <entry address="0.0.3.1" id="0x2001"/>)");
    ASSERT_EQ(started_, S_OK);
    auto k = As<IKeldrin>();
    keldrin_iface_ = k;
    constexpr ULONG kChained = 0x000002FE;
    ASSERT_EQ(k->ReserveModule(0x00000301, RES_STS_IN_USE), S_OK);
    // The module in use sits in unit 3, behind the chained unit. Locking unit 2 would lock unit 3
    // too, so unit 2 counts as in use and the lock is refused.
    EXPECT_EQ(UnitStatus(kChained), RES_STS_IN_USE);
    EXPECT_EQ(k->ReserveUnit(LONG(kChained)), E_FAIL);
    ASSERT_EQ(k->ReleaseModule(0x00000301), S_OK);
    ASSERT_EQ(k->ReserveUnit(LONG(kChained)), S_OK);
    EXPECT_EQ(UnitStatus(kChained), RES_STS_LOCKED_FOR_REMOVAL);
    EXPECT_EQ(UnitStatus(0x0000030F), RES_STS_LOCKED_FOR_REMOVAL);
    EXPECT_EQ(ModuleStatus(0x00000301), RES_STS_LOCKED_FOR_REMOVAL);
    // The lock runs down the chain and not up: unit 1, which comes before the chained unit, stays
    // available with its modules.
    EXPECT_EQ(UnitStatus(kUnit1), RES_STS_AVAILABLE);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
}

TEST_F(ReservationTest, LockingTheVirtualUnitRemovesItsModulesLowestSlotFirstThenItself) {
    auto& k = keldrin_iface_;
    ASSERT_EQ(k->AddVirtualUnit(), S_OK);
    // Slot 5 is added before slot 2, so the removal order below, 2 and then 5, must come from the
    // slots and not from the order of adding. The slot is the last part of the handle: 0xFFFF0005
    // and 0xFFFF0002.
    ASSERT_EQ(k->AddVirtualModule(9, 5), S_OK);
    ASSERT_EQ(k->AddVirtualModule(9, 2), S_OK);
    channel_->Clear();
    ASSERT_EQ(k->ReserveUnit(LONG(kVirtualUnitHandle)), S_OK);
    // The events are read without waiting, so they were announced before ReserveUnit returned. The
    // unit comes last, when its modules are gone.
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kModuleRemovedEvent, 0xFFFF0002u},
                                        {kModuleRemovedEvent, 0xFFFF0005u},
                                        {kUnitRemovedEvent, kVirtualUnitHandle}}));
    EXPECT_EQ(k->AddVirtualUnit(), S_OK);
}

TEST_F(ReservationTest, LockingAVirtualModuleRemovesItBeforeItsReservationIsAnnounced) {
    auto& k = keldrin_iface_;
    ASSERT_EQ(k->AddVirtualUnit(), S_OK);
    ASSERT_EQ(k->AddVirtualModule(9, 4), S_OK);
    channel_->Clear();
    ASSERT_EQ(k->ReserveModule(LONG(0xFFFF0004u), RES_STS_LOCKED_FOR_REMOVAL), S_OK);
    // The reservation event comes from another thread, so the test waits until both events are
    // there before it compares their order.
    ASSERT_TRUE(channel_->WaitForCount(2));
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kModuleRemovedEvent, 0xFFFF0004u},
                                        {kReservationStatusChangedEvent, 0xFFFF0004u}}));
    EReservationStatus status = RES_STS_AVAILABLE;
    // The module is gone, so its handle is refused rather than answered with a locked status.
    // ModuleStatus would report that as a failure, hence the direct call.
    EXPECT_EQ(k->GetModuleReservationStatus(LONG(0xFFFF0004u), &status), E_HANDLE);
}

TEST_F(ReservationTest, OfSixteenThreadsReservingOneModuleOneSucceeds) {
    std::atomic<int> succeeded{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        // A new thread has to join COM before it calls the service, and leave it again before it
        // ends. The counters are captured by reference, so the threads are joined before the test
        // goes on.
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const HRESULT hr = keldrin_iface_->ReserveModule(LONG(kModule21), RES_STS_IN_USE);
            (hr == S_OK ? succeeded : refused)++;
            CoUninitialize();
        });
    }
    for (auto& t : threads) t.join();
    // Checking the status and setting it must be one step under the model's lock. If two threads
    // could both see the module as available, more than one would succeed.
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(refused, 15);
    EXPECT_TRUE(channel_->WaitForCount(1));
}

TEST_F(ReservationTest, AnotherClientCannotReleaseAReservationAndAnEndedClientsAreReleased) {
    auto& k = keldrin_iface_;
    {
        // While this object lives, calls on this thread count as coming from the other process.
        // The scope ends it, and the reservation stays with that client.
        const remoting::ServingCall served(kOtherClient);
        ASSERT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    }
    {
        const remoting::ServingCall served(kLink);
        ASSERT_EQ(k->ReserveModule(LONG(kModule12), RES_STS_IN_USE), S_OK);
        EXPECT_EQ(k->ReleaseModule(LONG(kModule11)), E_ACCESSDENIED);
    }
    // Outside both scopes the caller is the test itself, which does not own the reservation
    // either.
    EXPECT_EQ(k->ReleaseModule(LONG(kModule11)), E_ACCESSDENIED);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_IN_USE);
    ASSERT_TRUE(channel_->WaitForCount(2));
    // Both reservation events have arrived by now; clearing earlier would let a late one mix with
    // the releases checked below.
    channel_->Clear();
    // The end of a client frees what that client holds and nothing else: module 1.1 becomes
    // available while the link's module 1.2 stays in use until its own peer is gone.
    remoting::client_gone(kOtherProcess);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_IN_USE);
    remoting::client_gone(kLinkPeer);
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_AVAILABLE);
    EXPECT_EQ(channel_->Pairs(), (Pairs{{kReservationStatusChangedEvent, kModule11},
                                        {kReservationStatusChangedEvent, kModule12}}));
}

TEST_F(ReservationTest, TheUsedInternallyWatchInterfaceRefusesOtherClients) {
    auto watch = As<IHaWatch>();
    EXPECT_EQ(watch->Flash(), S_OK);
    // From here to the end of the test the calls count as the other process's, so Watch is
    // refused, where Flash, called as the service's own process, was served.
    const remoting::ServingCall served(kOtherClient);
    EXPECT_EQ(watch->Watch(), E_ACCESSDENIED);
    EXPECT_EQ(TakeError().guid, IHaWatch::iid);
}

// ---- the module reservation object ------------------------------------------------

CComPtr<IModuleReservation> NewReservation(IUnknown* keldrin, HRESULT* made = nullptr) {
    // Stays null when the creation fails, so callers test the result. The HRESULT is handed out as
    // well when they pass a place for it.
    CComPtr<IModuleReservation> reservation;
    const HRESULT hr =
        CreateModuleReservation(keldrin, IModuleReservation::iid, reinterpret_cast<void**>(&reservation));
    if (made) *made = hr;
    return reservation;
}

TEST_F(ReservationTest, AReservationObjectHoldsItsModuleUntilItGoes) {
    auto first = NewReservation(instance_);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->ReserveModule(0, 0, 1, 1), S_OK);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_IN_USE);
    // A second holder of the same module is refused with the model's error.
    auto second = NewReservation(instance_);
    EXPECT_EQ(second->ReserveModuleFromHandle(LONG(kModule11)), E_FAIL);
    const PostedError refused = TakeError();
    // The error names IKeldrin and not the reservation object's interface: the model's refusal is
    // passed on as it is.
    EXPECT_EQ(refused.guid, IKeldrin::iid);
    // The second object obtained nothing, so its end must not free the module that the first one
    // still holds.
    second = nullptr;
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_IN_USE);
    EXPECT_EQ(first->ReserveModule(0, 0, 1, 9), E_HANDLE);
    first = nullptr;
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
}

TEST_F(ReservationTest, ASecondReservationOnOneObjectGivesBackTheFirst) {
    auto reservation = NewReservation(instance_);
    ASSERT_EQ(reservation->ReserveModuleFromHandle(LONG(kModule11)), S_OK);
    // One object holds one module at a time: taking module 1.2 frees module 1.1, and the object's
    // end then frees 1.2.
    ASSERT_EQ(reservation->ReserveModuleFromHandle(LONG(kModule12)), S_OK);
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_IN_USE);
    reservation = nullptr;
    EXPECT_EQ(ModuleStatus(kModule12), RES_STS_AVAILABLE);
}

TEST_F(ReservationTest, AReservationObjectActsForTheClientThatMadeIt) {
    CComPtr<IModuleReservation> reservation;
    {
        const remoting::ServingCall served(kOtherClient);
        reservation = NewReservation(instance_);
        ASSERT_EQ(reservation->ReserveModuleFromHandle(LONG(kModule11)), S_OK);
    }
    // The object was made while serving the other process, so the module belongs to that client
    // and the test's direct release is refused.
    EXPECT_EQ(keldrin_iface_->ReleaseModule(LONG(kModule11)), E_ACCESSDENIED);
    // Its last reference may go from anywhere.
    reservation = nullptr;
    // The release ran outside the ServingCall scope and still succeeded, so the object gives the
    // module back as the client that made it and not as the current caller.
    EXPECT_EQ(ModuleStatus(kModule11), RES_STS_AVAILABLE);
}

// The service stops while a client keeps reserving through its object: the
// calls under way end before the model goes, and later ones reach nothing.
TEST_F(ReservationTest, AReservationObjectCalledThroughTheStopAnswersUnexpectedAfterIt) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // SetUp has already started the service for the first round; later rounds start it again
        // after the stop.
        if (round > 0) Start();
        auto reservation = NewReservation(instance_);
        ASSERT_TRUE(reservation);
        keldrin_iface_.p = nullptr;  // the model goes with the stop; its Release counts nothing
        // Alternates between the two modules, so that calls keep giving one back and taking the
        // other while the service stops. The results are ignored, because a call may fall before
        // or after the stop.
        const auto reserve = [&](int i) { reservation->ReserveModuleFromHandle(LONG(i % 2 ? kModule11 : kModule12)); };
        EXPECT_GE(StopWhileCalling(reserve), 20);
        // The error names IModuleReservation: with the model gone, the object answers for itself.
        // Both ways of reserving are checked.
        EXPECT_EQ(reservation->ReserveModuleFromHandle(LONG(kModule11)), E_UNEXPECTED);
        EXPECT_EQ(TakeError().guid, IModuleReservation::iid);
        EXPECT_EQ(reservation->ReserveModule(0, 0, 1, 1), E_UNEXPECTED);
        // Its last release gives back nothing to a model that is gone.
        reservation = nullptr;
    }
}

TEST_F(ReservationTest, WithoutTheKeldrinClassAReservationObjectIsNotMade) {
    // Starts as S_OK, so the failure code below must have come from the creation.
    HRESULT made = S_OK;
    EXPECT_FALSE(NewReservation(nullptr, &made));
    EXPECT_EQ(made, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(TakeError().guid, IID_IClassFactory);
}

}  // namespace
