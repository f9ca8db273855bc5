// The network model's connection: the "LedButton" switch, suspend and
// resume, "OstranMutex", backplane power, numbering and the watch thread.
#include "hardware_access/service/tests/keldrin_fixture.h"
#include "outside/dorvik/chassis_control.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace {

using namespace keldrin_test;
using namespace std::chrono_literals;

constexpr char kSettings[] = "SOFTWARE\\QUOR\\Hardware Access\\1.0";

bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}
bool HasPrefix(const std::vector<std::string>& log, const std::string& prefix) {
    // A search with rfind from position 0 can match at the start of the line alone, so a name
    // further inside a line does not count.
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The value turns the button off when its characters are exactly OFF, whether stored as a string
// or as binary and with or without the terminating zero. Small letters, a trailing blank, a longer
// word or no value at all leave the button reported.
TEST_F(KeldrinTest, OnlyLedButtonOffExactlyLeavesTheButtonUnreported) {
    struct Case {
        const char* value;
        DWORD type;
        bool with_zero;
        bool registered;
    };
    const Case cases[] = {{"OFF", REG_SZ, true, false},    {"OFF", REG_BINARY, false, false},
                          {"off", REG_SZ, true, true},     {"OFF ", REG_SZ, true, true},
                          {"OFFICE", REG_SZ, true, true},  {nullptr, REG_SZ, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        if (c.value) {
            SetValue(kSettings, "LedButton", c.value, c.type, c.with_zero);
        } else {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSettings);
        }
        Start();
        ASSERT_EQ(started_, S_OK);
        EXPECT_EQ(keldrin_->IsButtonCallbackRegistered(), c.registered);
        EXPECT_EQ(keldrin_->IsLedButtonEnabled(), c.registered);
        Stop();
        simulation_ = nullptr;
        platform_ = nullptr;
    }
}

TEST_F(KeldrinTest, SuspendDisconnectsWithoutStoppingAndResumeBuildsAFreshTree) {
    Start();
    auto k = As<IKeldrin>();
    ASSERT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    simulation_->ClearLog();
    keldrin_->PowerBroadcastMessage(4, 0);
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_FALSE(keldrin_->HasWatchTask());
    auto log = TakeLog();
    EXPECT_TRUE(Has(log, "UnregisterButtonPressNotify"));
    EXPECT_TRUE(Has(log, "UnregisterHotPlugNotify"));
    // The sinks are withdrawn but the hardware is left running, unlike a backplane switch-off,
    // which stops it.
    EXPECT_FALSE(Has(log, "Stop"));
    // Both resume codes must connect and scan again. The suspend at the end of each round puts the
    // service back to disconnected, since a resume while connected would do nothing; this is also
    // why one more resume follows the loop.
    for (const UINT resume : {18u, 6u}) {
        keldrin_->PowerBroadcastMessage(resume, 0);
        EXPECT_TRUE(keldrin_->IsConnected());
        EXPECT_TRUE(keldrin_->HasWatchTask());
        EXPECT_TRUE(HasPrefix(TakeLog(), "Enumerate"));
        keldrin_->PowerBroadcastMessage(4, 0);
    }
    keldrin_->PowerBroadcastMessage(18, 0);
    // The fresh tree holds no reservation.
    EReservationStatus status = RES_STS_IN_USE;
    EXPECT_EQ(k->GetModuleReservationStatus(LONG(kModule11), &status), S_OK);
    EXPECT_EQ(status, RES_STS_AVAILABLE);
    // A resume while connected, a query and other codes do nothing.
    TakeLog();
    for (const UINT event : {18u, 6u, 0u, 2u, 7u, 10u}) keldrin_->PowerBroadcastMessage(event, 0);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(KeldrinTest, AComponentThatCannotBeCreatedAtResumeLeavesTheServiceDisconnected) {
    Start();
    keldrin_->PowerBroadcastMessage(4, 0);
    const std::string key = "CLSID\\" + quor::com::to_string(Dorvik::CLSID_Dorvik);
    // Without its class registration the component cannot be created, while the service object
    // itself lives on. The test puts the registration back below to show that a failed resume does
    // not prevent a later one.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
    keldrin_->PowerBroadcastMessage(18, 0);
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_FALSE(keldrin_->HasWatchTask());
    // The creation's own description names the class that could not be made.
    EXPECT_EQ(TakeError().guid, IID_IClassFactory);
    ASSERT_EQ(stand_in::RegisterStandIn(QUOR_DORVIK), S_OK);
    keldrin_->PowerBroadcastMessage(18, 0);
    EXPECT_TRUE(keldrin_->IsConnected());
}

// Holds "OstranMutex" on a thread of its own until released.
class MutexHolder {
public:
    // A Win32 mutex belongs to a thread, and its owner can take it again without waiting. Held on
    // the test's own thread it would not block a service call made from there, hence the separate
    // thread, which must also do the release. The constructor returns once the mutex is held, and
    // the destructor once it has been released.
    MutexHolder() {
        thread_ = std::thread([this] {
            HANDLE mutex = CreateMutexA(nullptr, FALSE, "OstranMutex");
            WaitForSingleObject(mutex, INFINITE);
            held_.set_value();
            // The thread has to stay alive here: if it ended, the mutex would be abandoned and the
            // next waiter would get it.
            release_.get_future().wait();
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        });
        held_.get_future().wait();
    }
    ~MutexHolder() {
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread thread_;
};

TEST_F(KeldrinTest, AHeldOstranMutexFailsStartUpWithinTheBoundAndDropsPowerEvents) {
    CKeldrin::SetMutexWait(200);
    {
        MutexHolder holder;
        const auto before = std::chrono::steady_clock::now();
        Start();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        EXPECT_EQ(started_, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        // ERROR_TIMEOUT is 1460, or 0x5B4, which as a Win32 HRESULT becomes 0x800705B4.
        EXPECT_EQ(started_, hr(0x800705B4));
        Stop();
        simulation_ = nullptr;
        platform_ = nullptr;
    }
    Start();
    ASSERT_EQ(started_, S_OK);
    {
        MutexHolder holder;
        // The event is given up after the wait instead of being kept for later: the service stays
        // connected, and a line in the event log is the trace of it.
        keldrin_->PowerBroadcastMessage(4, 0);
        EXPECT_TRUE(keldrin_->IsConnected());
    }
    std::ifstream log(root_ / "logs" / "eventlog.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Power event 4 dropped"), std::string::npos);
}

TEST_F(KeldrinTest, AnAbandonedOstranMutexCountsAsAcquired) {
    // The thread ends while owning the mutex, which makes it abandoned. Its handle is left open,
    // because closing the last one would remove the mutex and leave nothing abandoned to acquire.
    std::thread([] { CreateMutexA(nullptr, TRUE, "OstranMutex"); }).join();
    CKeldrin::SetMutexWait(200);
    Start();
    EXPECT_EQ(started_, S_OK);
}

constexpr ULONG kBackplaneController = AddressValue(1, 0, 1, 14);

TEST_F(KeldrinTest, TheBackplaneIsSwitchedOffByDisconnectingAndOnByAFreshScan) {
    Start(kPortable);
    ASSERT_EQ(started_, S_OK);
    EXPECT_EQ(keldrin_->System().GetPlatformType(), Vkt70);
    BYTE power = 0;
    // Register 0 of the backplane's controller reads 3 with the power on and 0 with it off.
    ASSERT_EQ(simulation_->GetRegister(kBackplaneController, 0, &power), S_OK);
    EXPECT_EQ(power, 3);
    EXPECT_TRUE(keldrin_->System().IsBackplanePowered());
    auto k4 = As<IKeldrin4>();
    simulation_->ClearLog();
    // Switching off stops the hardware and drops the connection, so the register is afterwards
    // read from the simulation and not through the service.
    ASSERT_EQ(k4->SetBackplane8PowerState(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(keldrin_->IsConnected());
    ASSERT_EQ(simulation_->GetRegister(kBackplaneController, 0, &power), S_OK);
    EXPECT_EQ(power, 0);
    auto log = TakeLog();
    EXPECT_TRUE(Has(log, "Stop"));
    EXPECT_FALSE(keldrin_->System().IsHardwareStarted());
    // Off while off: nothing.
    ASSERT_EQ(k4->SetBackplane8PowerState(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_TRUE(TakeLog().empty());
    // A failed connection is the method's failure.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"Initialize"), 0, E_ABORT, nullptr, 1), S_OK);
    EXPECT_EQ(k4->SetBackplane8PowerState(VARIANT_TRUE), E_ABORT);
    EXPECT_FALSE(keldrin_->IsConnected());
    TakeLog();
    ASSERT_EQ(k4->SetBackplane8PowerState(-1), S_OK);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(HasPrefix(TakeLog(), "Enumerate"));
    EXPECT_TRUE(keldrin_->System().IsBackplanePowered());
}

TEST_F(KeldrinTest, WithoutABackplaneItsPowerStateChangesNothing) {
    Start();
    simulation_->ClearLog();
    EXPECT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_FALSE), S_OK);
    EXPECT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(KeldrinTest, UnitsAreNumberedInTreeOrderExceptOnThePortablePlatform) {
    Start(std::string(kRack) + R"(<entry address="1.0.2.15" id="0x4000"/><entry address="1.0.2.14"/>)");
    ASSERT_EQ(started_, S_OK);
    auto k = As<IKeldrin>();
    std::vector<LONG> numbers;
    // The card counts before the unit: 0x0000020F (card 0, unit 2) gets 2, and 0x0100010F (card 1,
    // unit 1) gets 3. The index below follows from that: slot 2 of the third unit is 3 * 10 + 2 =
    // 32.
    for (const ULONG unit : {0x0000010Fu, 0x0000020Fu, 0x0100010Fu, 0x0100020Fu}) {
        LONG number = -1;
        EXPECT_EQ(k->GetUnitInfo(LONG(unit), nullptr, nullptr, nullptr, nullptr, &number, nullptr, nullptr), S_OK);
        numbers.push_back(number);
    }
    EXPECT_EQ(numbers, (std::vector<LONG>{1, 2, 3, 4}));
    LONG index = 0;
    keldrin_->System().GetModuleLogicalIndex(0x01000102, &index);
    EXPECT_EQ(index, 32);
    k = nullptr;
    Stop();
    simulation_ = nullptr;
    platform_ = nullptr;
    Start(kPortable);
    ASSERT_EQ(started_, S_OK);
    const auto log = CallLog();
    EXPECT_FALSE(Has(log, "LightsOn"));
    EXPECT_FALSE(Has(log, "Start"));
}

TEST_F(KeldrinTest, OnTheTestClockTheFirstWatchPassComesInThe92ndCycle) {
    CManualClock clock;
    // The clock is set before Start, so that the watch thread sleeps on it from its first cycle.
    CKeldrin::SetModelClock(&clock);
    Start();
    ASSERT_EQ(started_, S_OK);
    const std::string watch_write = "WriteRegister 0.0.0.15 14 01";
    int cycle = 0;
    bool watched = false;
    while (!watched && cycle < 100) {
        // One turn moves the watch thread by one cycle. The log is cleared while the thread
        // sleeps, so no line of a running cycle is lost, and the clock is advanced only then, so
        // the advance cannot miss the sleeper.
        ASSERT_TRUE(clock.WaitForSleepers(1));
        simulation_->ClearLog();
        clock.Advance(CWatchTask::kCycleMilliseconds);
        ++cycle;
        // The cycle's work is done once the thread sleeps again.
        ASSERT_TRUE(clock.WaitForSleepers(1));
        watched = Has(CallLog(), watch_write);
    }
    EXPECT_TRUE(watched);
    // The count is exact on both sides: a first write in cycle 91 or 93 fails.
    EXPECT_EQ(cycle, 92);
    // The watch thread sleeps on the test's clock: it is advanced until shutdown ends.
    auto stopped = std::async(std::launch::async, [&] { Stop(); });
    while (stopped.wait_for(1ms) != std::future_status::ready) clock.Advance(CWatchTask::kCycleMilliseconds);
}

}  // namespace

namespace {

// The model's fixed waits pass at once: the watch thread calls in all the
// time, and a backplane switch does not wait for it to settle.
class HurriedClock : public CModelClock {
public:
    // Yields instead of plainly returning, so that a thread looping on its sleeps leaves the
    // processor to the others.
    void Sleep(DWORD) override { std::this_thread::yield(); }
};

// Runs every body on a thread of its own and waits, at most `bound`, for
// all to return; a hang fails the test and ends the program, which could
// not go on with threads stuck in the model.
void RunAllWithin(const std::vector<std::function<void()>>& bodies, std::chrono::seconds bound) {
    std::vector<std::future<void>> running;
    // The lambda keeps a reference to the body, which lives in the caller's vector; that holds
    // because the function does not return before the bodies have.
    for (const auto& body : bodies) running.push_back(std::async(std::launch::async, [&body] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        body();
        CoUninitialize();
    }));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (auto& one : running) {
        if (one.wait_until(deadline) == std::future_status::ready) continue;
        ADD_FAILURE() << "a call into the model never returned";
        // Returning would not help: the destructor of a future from std::async waits for its
        // thread, so a stuck body would block here. The flush gets the failure message out first,
        // as abort need not flush the streams.
        std::fflush(nullptr);
        std::abort();
    }
}

}  // namespace

// A withdrawal of the button sink failed at the suspend, so the sink is
// still registered when the resume registers it again, while a press waits
// for the object lock that the resume holds.
TEST_F(KeldrinTest, AResumeAfterAFailedWithdrawalIsNotHeldUpByAPress) {
    Start();
    ASSERT_EQ(started_, S_OK);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"UnregisterButtonPressNotify"), 0, E_FAIL, nullptr, 1), S_OK);
    keldrin_->PowerBroadcastMessage(4, 0);
    ASSERT_FALSE(keldrin_->IsConnected());
    simulation_->ClearLog();
    // The latency draws out the component's calls, so that the press falls within the resume
    // instead of after it.
    ASSERT_EQ(simulation_->SetLatency(20000), S_OK);
    RunAllWithin({[&] { keldrin_->PowerBroadcastMessage(18, 0); },
                  [&] {
                      // Once the resume is under way.
                      const auto deadline = std::chrono::steady_clock::now() + 10s;
                      // The log was cleared before the resume, so an Initialize in it belongs to
                      // this one. After ten seconds the press goes ahead anyway, which keeps this
                      // loop from waiting forever.
                      while (!HasPrefix(CallLog(), "Initialize") && std::chrono::steady_clock::now() < deadline)
                          std::this_thread::sleep_for(1ms);
                      simulation_->Press(AddressValue(0, 0, 1, 2));
                  }},
                 60s);
    ASSERT_EQ(simulation_->SetLatency(0), S_OK);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(keldrin_->IsButtonCallbackRegistered());
}

// Four clients switch the backplane off and on and two suspend and resume,
// all at once: every call returns, and the model ends connected or not,
// whole either way.
TEST_F(KeldrinTest, ClientsSwitchingTheBackplaneAndResumingAllGetAnswers) {
    HurriedClock clock;
    CKeldrin::SetModelClock(&clock);
    Start(kPortable);
    ASSERT_EQ(started_, S_OK);
    // 2000 split over 6 clients gives 333 calls each, 1998 together, which is why the check below
    // multiplies the rounded quotient back.
    constexpr int kOperations = 2000;
    constexpr int kClients = 6;
    std::atomic<int> answered{0};
    std::vector<std::function<void()>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back([&, c] {
            auto k4 = As<IKeldrin4>();
            for (int i = 0; i < kOperations / kClients; ++i, ++answered) {
                // Clients 0 to 3 switch the backplane, 4 and 5 send power events; even indexes
                // mean off or suspend. The last index is 332, so each client ends with an off or a
                // suspend.
                if (c < 4) {
                    k4->SetBackplane8PowerState(i % 2 ? VARIANT_TRUE : VARIANT_FALSE);
                } else {
                    keldrin_->PowerBroadcastMessage(i % 2 ? 18 : 4, 0);
                }
            }
        });
    }
    RunAllWithin(clients, 300s);
    EXPECT_EQ(answered, kOperations / kClients * kClients);
    // Whatever the last switch was, a resume and a switch on connect again.
    keldrin_->PowerBroadcastMessage(18, 0);
    ASSERT_EQ(As<IKeldrin4>()->SetBackplane8PowerState(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(keldrin_->IsConnected());
    EXPECT_TRUE(keldrin_->HasWatchTask());
    // Stopped here by hand, because the model uses the clock, which goes out of scope with this
    // test.
    Stop();
}

namespace {

// What of the test rack is plugged: units (card, link, unit) and their
// module slots; a pulled unit keeps the slots it held.
struct RackModel {
    using Unit = std::array<ULONG, 3>;
    // Must match what the fixture's default rack plugs: two units with modules in slots 1 and 2 on
    // card 0, and one with a module in slot 2 on card 1.
    std::map<Unit, std::set<ULONG>> plugged{{{0, 0, 1}, {1, 2}}, {{0, 0, 2}, {1, 2}}, {{1, 0, 1}, {2}}};
    std::map<Unit, std::set<ULONG>> pulled_units;
    // Kept with its unit, since a module goes back only into the unit it was pulled from, which
    // may itself be pulled at the time.
    std::set<std::pair<Unit, ULONG>> pulled_modules;

    std::vector<ULONG> Modules() const {
        std::vector<ULONG> handles;
        for (const auto& [u, slots] : plugged)
            for (ULONG slot : slots) handles.push_back(MakeHandle(u[0], u[1], u[2], slot));
        std::sort(handles.begin(), handles.end());
        return handles;
    }
    std::vector<ULONG> Units() const {
        std::vector<ULONG> handles;
        for (const auto& entry : plugged)
            handles.push_back(MakeHandle(entry.first[0], entry.first[1], entry.first[2], kUnitSlot));
        std::sort(handles.begin(), handles.end());
        return handles;
    }
};

std::vector<ULONG> SortedHandles(HRESULT (IKeldrin::*list)(SAFEARRAY**), IKeldrin* keldrin) {
    SAFEARRAY* array = nullptr;
    EXPECT_EQ((keldrin->*list)(&array), S_OK);
    std::vector<ULONG> handles = Handles(array);
    std::sort(handles.begin(), handles.end());
    return handles;
}

// Hands out a copy, so the caller may erase the picked entry from the container and still use it.
// The container must not be empty: size() - 1 would wrap around to the largest size_t and the
// iterator would run past the end.
template <class Map>
auto PickFrom(const Map& items, std::mt19937& random) {
    auto it = items.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, items.size() - 1)(random));
    return *it;
}

}  // namespace

// Pulls, plugs, presses, suspends and resumes at random (from a fixed seed),
// and after each step the service lists what the chassis holds: a pulled
// unit takes its modules, and plugging it back brings them.
TEST_F(KeldrinTest, HotPlugAndResumeAtRandomKeepTheListsThoseOfTheChassis) {
    Start();
    ASSERT_EQ(started_, S_OK);
    CComPtr<Dorvik::IDorvikChassisControl> control;
    ASSERT_EQ(Dorvik::find_chassis_control(&control), S_OK);
    auto keldrin = As<IKeldrin>();
    RackModel rack;
    // The fixed seed repeats the same choices on each run, so a step number in a failure can be
    // found again.
    std::mt19937 random(46);
    bool suspended = false;
    const auto address = [](const RackModel::Unit& u, ULONG slot) {
        return AddressValue(BYTE(u[0]), BYTE(u[1]), BYTE(u[2]), BYTE(slot));
    };
    for (int step = 0; step < 120; ++step) {
        // An action that has nothing to work on ends in the last branch and uses up its step
        // without a check.
        const int action = std::uniform_int_distribution<int>(0, 5)(random);
        std::string done;
        if (action == 0 && !rack.plugged.empty()) {
            const auto [unit, slots] = PickFrom(rack.plugged, random);
            ASSERT_EQ(control->Pull(address(unit, 15)), S_OK);
            rack.pulled_units[unit] = slots;
            rack.plugged.erase(unit);
            done = "pull unit";
        } else if (action == 1 && !rack.pulled_units.empty()) {
            const auto [unit, slots] = PickFrom(rack.pulled_units, random);
            // Emptied so that the pairs compared below come from this plug alone. The slots are a
            // set, so the modules are expected in ascending slot order; while suspended the sinks
            // are withdrawn and no events are compared.
            channel_->Clear();
            ASSERT_EQ(control->Plug(address(unit, 15)), S_OK);
            // The unit is announced first, then each module it brought.
            std::vector<std::pair<DISPID, ULONG>> announced{
                {kUnitAddedEvent, MakeHandle(unit[0], unit[1], unit[2], kUnitSlot)}};
            for (ULONG slot : slots)
                announced.emplace_back(kModuleAddedEvent, MakeHandle(unit[0], unit[1], unit[2], slot));
            if (!suspended) {
                EXPECT_EQ(channel_->Pairs(), announced) << "step " << step;
            }
            rack.plugged[unit].insert(slots.begin(), slots.end());
            rack.pulled_units.erase(unit);
            done = "plug unit";
        } else if (action == 2 && !rack.Modules().empty()) {
            // The guard on Modules() also ensures that some unit is plugged, as PickFrom needs;
            // the unit picked may still be without modules.
            const auto [unit, slots] = PickFrom(rack.plugged, random);
            if (slots.empty()) continue;
            const ULONG slot = PickFrom(slots, random);
            ASSERT_EQ(control->Pull(address(unit, slot)), S_OK);
            rack.plugged[unit].erase(slot);
            rack.pulled_modules.insert({unit, slot});
            done = "pull module";
        } else if (action == 3 && !rack.pulled_modules.empty()) {
            const auto [unit, slot] = PickFrom(rack.pulled_modules, random);
            if (!rack.plugged.count(unit)) continue;  // only into its unit
            ASSERT_EQ(control->Plug(address(unit, slot)), S_OK);
            rack.plugged[unit].insert(slot);
            rack.pulled_modules.erase({unit, slot});
            done = "plug module";
        } else if (action == 4 && !rack.Modules().empty()) {
            const auto [unit, slots] = PickFrom(rack.plugged, random);
            if (slots.empty()) continue;
            ASSERT_EQ(control->Press(address(unit, PickFrom(slots, random))), S_OK);
            done = "press";
        } else if (action == 5) {
            keldrin_->PowerBroadcastMessage(suspended ? 18 : 4, 0);
            suspended = !suspended;
            done = suspended ? "suspend" : "resume";
        } else {
            continue;
        }
        ASSERT_EQ(simulation_->WaitForCallbacks(5000), S_OK);
        // Changes made while suspended are compared after the resume, when the new scan has to
        // find them together.
        if (suspended) continue;
        SCOPED_TRACE("step " + std::to_string(step) + ": " + done);
        ASSERT_EQ(SortedHandles(&IKeldrin::GetModuleList, keldrin), rack.Modules());
        ASSERT_EQ(SortedHandles(&IKeldrin::GetUnitList, keldrin), rack.Units());
    }
}
