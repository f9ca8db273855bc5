#pragma once
// The platform the power-manager stand-in plays: batteries and mains from
// the chassis file, the energy book, the failures tests ask for, the call
// log, and the thread that delivers the events to the sinks of every power
// manager and fan and temperature object of the process.
#include <array>
#include <chrono>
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

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace quor::outside::power_manager {

struct Battery {
    bool present = true;
    std::u16string name;
    std::u16string manufacturer;
    std::u16string chemistry;
    LONG designed = 0;  // mW
    LONG full = 0;      // mW
    LONG current = 0;   // mW
    LONG state = 0;
};

// Currents in mA in the order 3.3 V, 5 V, +12 V, -12 V.
using Rails = std::array<LONG, 4>;

struct Account {
    std::array<LONG, 4> place{};  // card, link, unit, slot
    LONG slots = 0;
    LONG threshold = 0;
    Rails held{};
};

struct PowerState {
    VARIANT_BOOL on_line = VARIANT_TRUE;  // as set, so a test may give 1 for true
    LONG capacity = 100;
    LONG time_left = -1;
    LONG charger = 0;
    std::vector<Battery> batteries;
    Rails budget{6000, 6000, 2000, 500};
    LONG vpower_budget = 60000;
};

// Reads the power section of the chassis file into `state`; the reason of
// a failure as "<file>:<line>: <reason>".
HRESULT ReadPowerState(const std::string& path, PowerState& state, std::string& reason);
// One <battery .../> element.
HRESULT ReadBattery(std::string_view xml, Battery& battery, std::string& reason);
// The chassis file the transport stand-in reads.
std::string ChassisFilePath();

// An object whose connection points receive events: it lists its sinks of
// an event interface.
class EventSource {
public:
    virtual void CollectSinks(REFIID iid, std::vector<CComPtr<IUnknown>>& sinks) = 0;

protected:
    ~EventSource() = default;
};

class Platform {
public:
    // The platform of the process, made (from the chassis file) on first use.
    static Platform& Get();

    // The entry to every call: logs it and answers the failure asked for
    // it (with its error information naming `iid`), else S_OK.
    HRESULT Enter(const std::string& operation, REFIID iid, const std::string& arguments = {});

    // What the information methods answer, read under the lock.
    template <class Reader>
    auto Read(Reader read) {
        std::lock_guard hold(lock_);
        return read(const_cast<const PowerState&>(state_));
    }

    // The book. Each answers S_OK or the refusal (with its error information).
    HRESULT Reserve(USHORT module, const Rails& currents, REFIID iid);
    HRESULT Release(USHORT module, const Rails& currents);
    HRESULT OpenAccount(const std::array<LONG, 4>& place, LONG slots, LONG* account);
    HRESULT SetThreshold(LONG account, LONG watts);
    HRESULT ReserveAccount(LONG account, const Rails& currents, REFIID iid);
    HRESULT ReleaseAccount(LONG account, const Rails& currents);
    HRESULT CloseAccount(LONG account);
    HRESULT ReserveVPower(USHORT module, LONG power, REFIID iid);
    HRESULT ReleaseVPower(USHORT module, LONG power);

    // The test controls.
    void Fail(const std::string& operation, HRESULT code, std::u16string source, std::optional<std::u16string> text,
              LONG times);
    std::string BookText();
    std::string LogText();
    void ClearLog();
    void SetBudget(const Rails& budget, LONG vpower);
    void Change(const std::function<void(PowerState&)>& change, REFIID iid, DISPID id,
                std::vector<LONG> arguments = {});
    HRESULT SetBattery(LONG index, std::string_view entry);
    // Fires an event with 32-bit arguments (VT_I4; VT_BOOL for the AC line).
    void Raise(REFIID iid, DISPID id, std::vector<LONG> arguments = {});
    bool WaitForEvents(std::chrono::milliseconds bound);
    HRESULT Reset(std::string& reason);
    LONG SinkCount(REFIID iid);

    void AddSource(EventSource* source);
    void RemoveSource(EventSource* source);

private:
    struct Failure {
        HRESULT code = S_OK;
        std::u16string source;
        std::optional<std::u16string> text;
        LONG times = 0;
    };
    // One event to deliver: its interface, DISPID and arguments as variants.
    struct Event {
        IID iid;
        DISPID id;
        std::vector<VARIANT> arguments;  // in declaration order
    };

    Platform();
    // Under the lock: a module's spy event, then platform use and available.
    void QueueSpy(DISPID id, LONG module, const Rails& currents);
    void Queue(Event event);  // under the lock
    void Deliver();
    Rails Used() const;  // under the lock
    LONG UsedVPower() const;
    static LONG Milliwatts(const Rails& currents);
    HRESULT Refuse(REFIID iid, LONG module, const Rails& currents);

    std::mutex lock_;
    PowerState state_;
    std::map<USHORT, Rails> modules_;
    std::map<LONG, Account> accounts_;
    std::map<USHORT, LONG> vpower_;
    LONG next_account_ = 1;
    std::map<std::string, Failure> failures_;
    std::vector<std::string> log_;

    std::mutex sources_lock_;
    std::vector<EventSource*> sources_;

    std::condition_variable queued_;
    std::condition_variable delivered_;
    std::deque<Event> events_;
    bool delivering_ = false;
    std::thread thread_;
};

}  // namespace quor::outside::power_manager
