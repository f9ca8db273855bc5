#pragma once
// The simulated chassis behind the transport stand-in: its entries with
// their register files, the callbacks registered with it, the faults and
// latency tests ask for, and the log of every call. One per process, alive
// while any object of the component is.
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outside/dorvik/dorvik.h"
#include "outside/dorvik/host_interface.h"
#include "outside/ec_driver/ec_driver.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/com_ptr.h"

namespace quor::outside::dorvik {

using Dorvik::ScanAddress;

// The address that the hardware object's own operations are filed under.
inline constexpr ULONG kPlatformAddress = 0xFFFFFFFF;

// What an object of an entry answers when its entry is gone (pulled, or
// behind a backplane that is off).
inline constexpr HRESULT kEntryGone = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

// Delivers callbacks one after the other on a thread of its own. A task
// names the callback object it calls while it calls it, so that the
// withdrawal of that object (and of no other) can wait for the call.
class CallbackThread {
public:
    CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;
    // Drops the tasks not begun; waits for the one under way unless it is
    // the caller (whose task then ends the thread when it returns).
    ~CallbackThread();

    void post(std::function<void()> task);
    // Until every task posted so far has returned; false when `bound` passes first.
    bool drain(std::chrono::milliseconds bound);
    bool on_this_thread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // A task's call of `target`: named before it is made (under the lock
    // that guards the registration), ended once its reference is dropped.
    void calling(const void* target);
    void called();
    // Returns once no call of `target` is under way (at once on the thread
    // itself, whose call is the caller's own).
    void wait_for_calls_of(const void* target);

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool busy = false;
        const void* calling = nullptr;
        bool stopping = false;
    };
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

class Simulation {
public:
    struct Entry {
        vesk::HardwareEntry record;
        std::array<BYTE, 256> registers{};
        std::array<BYTE, 256> config{};
        std::map<std::pair<ULONG, BYTE>, std::array<BYTE, Dorvik::kRecordSize>> records;
        BYTE access_flag = 0;
        std::vector<BYTE> port_written;
        std::deque<BYTE> port_to_read;
        CComPtr<Dorvik::IModuleInterruptNotify> sink;
        // A module's host interface, when the chassis file gives it one.
        std::shared_ptr<HostInterface> host;
    };

    // The chassis of this process, read when none is served; on failure
    // null, with the reason ("<file>:<line>: <reason>").
    static std::shared_ptr<Simulation> acquire(std::string& reason);

    explicit Simulation(vesk::Chassis chassis);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // The entry to every call: logs it, waits the latency, and answers the
    // failure asked for it (with its error information), else S_OK.
    HRESULT enter(const char* operation, ULONG address, REFIID iid, const std::string& arguments = {});

    // Entries as the component lists them now.
    std::vector<std::pair<ScanAddress, vesk::HardwareIdentity>> listed();
    // Whether the address names an entry reachable now.
    bool reachable(ULONG address);
    // Runs `use` on the reachable entry of `address` under the lock;
    // kEntryGone when there is none.
    HRESULT with_entry(ULONG address, const std::function<HRESULT(Entry&)>& use);

    // Callbacks into the service. Registering replaces; withdrawing returns
    // once no callback of it is under way.
    void set_button_notify(Dorvik::IButtonPressNotify* notify);
    void set_hot_plug_notify(Dorvik::IHotPlugNotify* notify);
    HRESULT register_sink(ULONG controller, Dorvik::IModuleInterruptNotify* sink);
    HRESULT unregister_sink(ULONG controller);

    // Test controls.
    HRESULT plug(vesk::HardwareEntry entry);
    HRESULT pull(ULONG address);
    // Plugs back the entry last pulled at the address.
    HRESULT replug(ULONG address);
    void press(ULONG address);
    HRESULT raise_interrupt(ULONG controller);
    bool wait_for_callbacks(std::chrono::milliseconds bound) { return callbacks_.drain(bound); }
    void fail(const std::string& operation, ULONG address, HRESULT code, std::u16string description, LONG times);
    HRESULT set_unreadable(ULONG address, bool unreadable);
    void set_latency(LONG microseconds);
    HRESULT get_register(ULONG address, ULONG reg, BYTE* value);
    HRESULT set_register(ULONG address, ULONG reg, BYTE value);
    // Runs `change` on any entry of `address` under the lock.
    HRESULT change_entry(ULONG address, const std::function<HRESULT(Entry&)>& change);
    std::string log_text();
    void clear_log();
    LONG call_count();

    // The embedded controller, when the chassis has one.
    const std::shared_ptr<ec_driver::EmbeddedController>& embedded_controller() const { return ec_; }

private:
    struct Failure {
        HRESULT code = S_OK;
        std::u16string description;
        LONG times = 0;  // -1: until changed
    };

    Entry* find(ULONG address);  // under the lock; any entry, reachable or not
    bool reachable_locked(const Entry& entry);
    void note(std::string line);  // under the lock
    // Gives the entry the registers, memory and host interface of its record.
    void dress(Entry& entry, vesk::HardwareEntry record);
    // Posts the interrupt to the sink of the entry of `address`, if any.
    void post_interrupt(ULONG address);
    // Posts one callback to the notify registered when it is delivered.
    template <class Notify>
    void deliver(CComPtr<Notify> Simulation::*notify, const char* name, ULONG address,
                 HRESULT (Notify::*method)(ScanAddress));
    template <class Notify>
    void replace(CComPtr<Notify>& held, Notify* notify);
    std::mutex lock_;
    std::vector<Entry> entries_;  // in the order listed
    static bool goes_with(ULONG pulled, ULONG address);
    // What each pull took: the pulled entry first, then what it held.
    std::map<ULONG, std::vector<vesk::HardwareEntry>> pulled_;
    bool has_backplane_ = false;
    CComPtr<Dorvik::IButtonPressNotify> button_notify_;
    CComPtr<Dorvik::IHotPlugNotify> hot_plug_notify_;
    std::map<std::pair<std::string, ULONG>, Failure> failures_;
    LONG latency_us_ = 0;
    std::vector<std::string> log_;
    LONG calls_ = 0;
    std::shared_ptr<ec_driver::EmbeddedController> ec_;
    CallbackThread callbacks_;  // last: stopped before the rest goes
    DWORD control_cookie_ = 0;
};

// The chassis' control object in the shared running object table
// (chassis_control.cpp); the cookie, 0 when it could not be published.
DWORD publish_chassis_control(std::weak_ptr<Simulation> simulation);
void revoke_chassis_control(DWORD cookie);

// "c.l.u.s" of an address value.
std::string address_text(ULONG address);
ULONG address_of(const std::array<BYTE, 4>& bytes);

}  // namespace quor::outside::dorvik
