/*
 * Keeps a chassis in memory as a list of entries built from a chassis file and answers from it.
 * Callers share one instance through acquire; enter logs an operation, delays it and fails it
 * where a failure is planned, and with_entry gives access to an entry that can be reached.
 * Presses, plugging and interrupts become tasks on a single callback thread, which calls the
 * registered objects in the order the events were posted. The entries, planned failures and log
 * are shared under lock_, while the callback thread keeps its queue under a lock of its own. Where
 * both are held, lock_ is taken first.
 */
#include "outside/dorvik/simulation.h"

#include "outside/dorvik/chassis_control.h"

#include <algorithm>
#include <cstdio>

#include "outside/dorvik/dorvik_control.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/machine_root.h"
#include "platform/win/reg_key.h"

namespace quor::outside::dorvik {
namespace {

// The hardware object's operations; failures of these are asked for
// without an address (GetObject, which takes one, aside).
constexpr const char* kPlatformOperations[] = {
    "Initialize", "EnumerateAddresses", "Enumerate", "Start", "LightsOn", "LightsOff", "GetCount",
    "RegisterButtonPressNotify", "UnregisterButtonPressNotify", "RegisterHotPlugNotify", "UnregisterHotPlugNotify",
    "Stop", "Shutdown"};

// The search compares the std::string with each literal, so it matches by content and not by
// pointer.
bool IsPlatformOperation(const std::string& operation) {
    return std::find(std::begin(kPlatformOperations), std::end(kPlatformOperations), operation) !=
           std::end(kPlatformOperations);
}

// The chassis file that the registry names, else the demonstration chassis.
std::string ChassisPath(std::string& reason) {
    const std::string named = Dorvik::named_chassis_file(reason);
    // An empty name without a reason selects the demonstration chassis. An empty name with a
    // reason stays empty, which makes acquire give up and hand the reason to its caller.
    return named.empty() && reason.empty() ? vesk::DemoChassisPath() : named;
}

std::array<BYTE, 256> InitialRegisters(const vesk::HardwareEntry& record) {
    // Value-initialised, so a register the record does not list starts at zero.
    std::array<BYTE, 256> registers{};
    for (const auto& [reg, value] : record.registers) registers[reg] = value;
    return registers;
}

// The flash of a host interface as the chassis file describes it; the file
// is a Windows path in the machine root.
MailboxFlash::Settings FlashSettings(const vesk::HardwareFlash& flash) {
    MailboxFlash::Settings settings;
    settings.cfi = MailboxFlash::DefaultCfi();
    // The file's bytes overlay the defaults one by one: a record that lists a single CFI byte
    // keeps the default for the others.
    for (const auto& [at, value] : flash.cfi) settings.cfi[at] = value;
    settings.erase_ms = flash.erase_ms;
    settings.program_us = flash.program_us;
    if (!flash.file.empty()) settings.file = quor::win::map_path(flash.file);
    return settings;
}

}  // namespace

std::string address_text(ULONG address) {
    const ScanAddress a = Dorvik::scan_address(address);
    return std::to_string(a.card) + "." + std::to_string(a.link) + "." + std::to_string(a.unit) + "." +
           std::to_string(a.slot);
}

ULONG address_of(const std::array<BYTE, 4>& bytes) {
    return Dorvik::address_value({bytes[0], bytes[1], bytes[2], bytes[3]});
}

// ---- the callback thread -----------------------------------------------------

CallbackThread::CallbackThread() : shared_(std::make_shared<Shared>()), thread_(run, shared_) {}

// Tasks still queued are dropped; one already running is left to finish. It is waited for unless
// the destructor itself runs inside it.
CallbackThread::~CallbackThread() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->stopping = true;
        shared_->tasks.clear();
    }
    shared_->changed.notify_all();
    // A task can destroy this object, and a thread cannot join itself. Detaching works because run
    // holds its own shared_ptr to the state: it returns from the task, sees stopping and ends.
    if (on_this_thread()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void CallbackThread::run(std::shared_ptr<Shared> shared) {
    std::unique_lock guard(shared->lock);
    for (;;) {
        shared->changed.wait(guard, [&] { return shared->stopping || !shared->tasks.empty(); });
        if (shared->stopping) return;
        std::function<void()> task = std::move(shared->tasks.front());
        shared->tasks.pop_front();
        // Set under the same lock as the pop, so drain cannot see an empty queue while the popped
        // task has yet to run.
        shared->busy = true;
        // The task runs unlocked, since it may post further tasks and marks its own calls through
        // calling and called, which take this lock.
        guard.unlock();
        task();
        // Destroys what the task captured before the lock is retaken and busy falls: a destructor
        // may post again, and a successful drain means the captures are gone too.
        task = nullptr;
        guard.lock();
        shared->busy = false;
        shared->changed.notify_all();
    }
}

void CallbackThread::post(std::function<void()> task) {
    {
        std::lock_guard guard(shared_->lock);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->changed.notify_all();
}

// Returns false when the bound passes first. Called from within a task it cannot succeed, because
// that task itself keeps busy set.
bool CallbackThread::drain(std::chrono::milliseconds bound) {
    std::unique_lock guard(shared_->lock);
    return shared_->changed.wait_for(guard, bound, [&] { return shared_->tasks.empty() && !shared_->busy; });
}

// The target serves only as an identity to compare with; it is not dereferenced here. Callers mark
// it before the call and clear it with called afterwards.
void CallbackThread::calling(const void* target) {
    std::lock_guard guard(shared_->lock);
    shared_->calling = target;
}

void CallbackThread::called() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->calling = nullptr;
    }
    shared_->changed.notify_all();
}

// Blocks without a bound until the call in progress on the target has returned. A callback that
// withdraws its own object comes in on the callback thread and returns at once, as it would
// otherwise wait for itself.
void CallbackThread::wait_for_calls_of(const void* target) {
    if (!target || on_this_thread()) return;
    std::unique_lock guard(shared_->lock);
    shared_->changed.wait(guard, [&] { return shared_->calling != target; });
}

// ---- the chassis -------------------------------------------------------------

std::shared_ptr<Simulation> Simulation::acquire(std::string& reason) {
    static std::mutex lock;
    // Weak, so the chassis lives only as long as somebody holds it. Once the last holder lets go,
    // the next acquire reads the chassis file afresh.
    static std::weak_ptr<Simulation> served;
    // Held through loading and construction, so that two first callers cannot each build a
    // chassis.
    std::lock_guard guard(lock);
    if (auto simulation = served.lock()) return simulation;
    const std::string path = ChassisPath(reason);
    if (path.empty()) return nullptr;
    vesk::Chassis chassis;
    if (FAILED(vesk::LoadChassis(path, &chassis, &reason))) return nullptr;
    auto simulation = std::make_shared<Simulation>(std::move(chassis));
    served = simulation;
    // Done here and not in the constructor, because publishing needs the shared_ptr that owns the
    // object. The destructor revokes with the cookie.
    simulation->control_cookie_ = publish_chassis_control(simulation);
    return simulation;
}

Simulation::Simulation(vesk::Chassis chassis) : has_backplane_(chassis.hardware.has_backplane) {
    for (vesk::HardwareEntry& record : chassis.hardware.entries) dress(entries_.emplace_back(), std::move(record));
    if (chassis.hardware.embedded_controller) {
        ec_ = std::make_shared<ec_driver::EmbeddedController>(*chassis.hardware.embedded_controller);
        ec_driver::register_ec_device(ec_);
    }
}

// Puts a record into a new or an existing entry. Registers return to their initial values and the
// host interface is rebuilt, but a registered sink stays, so plugging over an occupied address
// keeps its registrant.
void Simulation::dress(Entry& entry, vesk::HardwareEntry record) {
    entry.registers = InitialRegisters(record);
    entry.host.reset();
    if (record.host_interface) {
        const vesk::HardwareHostInterface& host = *record.host_interface;
        for (const auto& [index, value] : host.config) entry.config[index] = value;
        for (const auto& [place, bytes] : host.records) entry.records[place] = bytes;
        const ULONG address = address_of(record.address);
        // Captures the address and not the entry: entries_ moves its elements as it grows and
        // shrinks, so a reference would dangle.
        entry.host = std::make_shared<HostInterface>(host.peer, [this, address] { post_interrupt(address); });
        if (host.flash) entry.host->attach_flash(FlashSettings(*host.flash));
    }
    // Moved last, since host above refers into the record.
    entry.record = std::move(record);
}

Simulation::~Simulation() {
    // The host interfaces' threads post interrupts: they end first.
    for (Entry& entry : entries_)
        if (entry.host) entry.host->stop();
    revoke_chassis_control(control_cookie_);
    if (ec_) ec_driver::unregister_ec_device(ec_);
}

// Call with lock_ held. The pointer holds only until entries_ is next changed, as adding or
// erasing an entry may move the others.
Simulation::Entry* Simulation::find(ULONG address) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return address_of(e.record.address) == address; });
    return found == entries_.end() ? nullptr : &*found;
}

// An entry behind the backplane counts as present only while the controller entry exists and its
// register 0 reads kBackplaneOn. Switching that register therefore hides or shows such entries
// without touching entries_.
bool Simulation::reachable_locked(const Entry& entry) {
    if (!entry.record.behind_backplane) return true;
    const Entry* controller = find(address_of(vesk::kBackplaneController));
    return controller && controller->registers[0] == vesk::kBackplaneOn;
}

// Bounded, as the polls of a long run would fill it: the older half goes.
void Simulation::note(std::string line) {
    // With 200000 lines held, the next note erases the first 100000 and appends, leaving 100001.
    // Callers hold lock_.
    constexpr std::size_t kMaxLines = 200000;
    if (log_.size() >= kMaxLines) log_.erase(log_.begin(), log_.begin() + kMaxLines / 2);
    log_.push_back(std::move(line));
}

// S_OK tells the caller to go on with the operation; otherwise the result is the failure planned
// with fail. The call is counted and logged in both cases.
HRESULT Simulation::enter(const char* operation, ULONG address, REFIID iid, const std::string& arguments) {
    LONG latency = 0;
    std::optional<Failure> failure;
    {
        std::lock_guard guard(lock_);
        ++calls_;
        std::string line = operation;
        if (address != kPlatformAddress) line += " " + address_text(address);
        if (!arguments.empty()) line += " " + arguments;
        note(std::move(line));
        latency = latency_us_;
        const auto found = failures_.find({operation, address});
        if (found != failures_.end() && found->second.times != 0) {
            failure = found->second;
            // A positive count is used up call by call, a negative one lasts until it is removed.
            // With times 2, two calls fail and the third finds 0 and passes.
            if (found->second.times > 0) --found->second.times;
        }
    }
    // Sleeps after lock_ is released, so a slow operation does not hold up other threads. Planned
    // failures are delayed as well.
    if (latency > 0) std::this_thread::sleep_for(std::chrono::microseconds(latency));
    if (!failure) return S_OK;
    if (!failure->description.empty())
        return quor::com::set_error_info(iid, Dorvik::kDorvikSource, failure->description, failure->code);
    // Clears the thread's error object, so that the caller does not take the text of an earlier
    // failure for this one.
    SetErrorInfo(0, nullptr);
    return failure->code;
}

std::vector<std::pair<ScanAddress, vesk::HardwareIdentity>> Simulation::listed() {
    std::lock_guard guard(lock_);
    std::vector<std::pair<ScanAddress, vesk::HardwareIdentity>> entries;
    for (const Entry& entry : entries_)
        if (reachable_locked(entry))
            entries.emplace_back(Dorvik::scan_address(address_of(entry.record.address)), entry.record.identity);
    return entries;
}

bool Simulation::reachable(ULONG address) {
    std::lock_guard guard(lock_);
    const Entry* entry = find(address);
    return entry && reachable_locked(*entry);
}

// Runs use with lock_ held, so the entry cannot be pulled meanwhile; the reference must not be
// kept beyond the call. A missing entry and one hidden by the backplane both give kEntryGone.
HRESULT Simulation::with_entry(ULONG address, const std::function<HRESULT(Entry&)>& use) {
    std::lock_guard guard(lock_);
    Entry* entry = find(address);
    if (!entry || !reachable_locked(*entry)) return kEntryGone;
    return use(*entry);
}

// ---- callbacks ---------------------------------------------------------------

template <class Notify>
void Simulation::deliver(CComPtr<Notify> Simulation::*notify, const char* name, ULONG address,
                         HRESULT (Notify::*method)(ScanAddress)) {
    // The registration is passed as a member pointer and read when the task runs. An event whose
    // registrant has withdrawn by then is dropped without a log line.
    callbacks_.post([this, notify, name, address, method] {
        CComPtr<Notify> target;
        {
            std::lock_guard guard(lock_);
            target = this->*notify;
            if (!target) return;
            note(std::string(name) + " " + address_text(address));
            // Marked under the same hold of lock_ that read the target. A withdrawal that takes
            // lock_ later thus finds the call marked and waits for it.
            callbacks_.calling(target.p);
        }
        (target.p->*method)(Dorvik::scan_address(address));
        target.Release();  // what the call holds goes before its withdrawal may go on
        callbacks_.called();
    });
}

template <class Notify>
void Simulation::replace(CComPtr<Notify>& held, Notify* notify) {
    CComPtr<Notify> old;
    {
        std::lock_guard guard(lock_);
        // Moves the reference without changing its count. As old outlives the block, the final
        // Release runs after lock_ is free and after the wait.
        old.Attach(held.Detach());
        held = notify;
    }
    // Only the calls of what is withdrawn or replaced are waited for: a
    // callback of another object may itself wait for a lock that the
    // registrant holds. A registrant that registers itself again may hold
    // the lock its own callback waits for: it is not waited for.
    if (old.p != notify) callbacks_.wait_for_calls_of(old.p);
}

// A null pointer withdraws the registration, here and for the hot-plug notification.
void Simulation::set_button_notify(Dorvik::IButtonPressNotify* notify) { replace(button_notify_, notify); }
void Simulation::set_hot_plug_notify(Dorvik::IHotPlugNotify* notify) { replace(hot_plug_notify_, notify); }

HRESULT Simulation::register_sink(ULONG controller, Dorvik::IModuleInterruptNotify* sink) {
    // Null is refused here; withdrawing a sink goes through unregister_sink.
    if (!sink) return E_POINTER;
    CComPtr<Dorvik::IModuleInterruptNotify> old;
    const HRESULT found = with_entry(controller, [&](Entry& entry) {
        old.Attach(entry.sink.Detach());
        entry.sink = sink;
        return S_OK;
    });
    if (old.p != sink) callbacks_.wait_for_calls_of(old.p);
    return found;
}

// Once this returns, a call to the old sink has ended, unless it is made from the callback thread
// itself. Having no sink registered still gives S_OK.
HRESULT Simulation::unregister_sink(ULONG controller) {
    CComPtr<Dorvik::IModuleInterruptNotify> old;
    const HRESULT found = with_entry(controller, [&](Entry& entry) {
        old.Attach(entry.sink.Detach());
        return S_OK;
    });
    callbacks_.wait_for_calls_of(old.p);
    return found;
}

// ---- test controls -----------------------------------------------------------

HRESULT Simulation::plug(vesk::HardwareEntry record) {
    // Read before the record is moved into the entry; the announcement below needs it.
    const ULONG address = address_of(record.address);
    {
        std::lock_guard guard(lock_);
        Entry* entry = find(address);
        if (!entry) entry = &entries_.emplace_back();
        dress(*entry, std::move(record));
    }
    deliver(&Simulation::hot_plug_notify_, "OnAdd", address, &Dorvik::IHotPlugNotify::OnAdd);
    return S_OK;
}

// A unit (slot 15 of a unit, or 254) comes out with everything in it:
// its controller and its modules.
bool Simulation::goes_with(ULONG pulled, ULONG address) {
    const ScanAddress a = Dorvik::scan_address(pulled);
    const bool unit =
        (a.slot == Dorvik::kUnitSlot && (a.link != 0 || a.unit != 0)) || a.slot == Dorvik::kChainedUnitSlot;
    if (!unit) return address == pulled;
    const ScanAddress b = Dorvik::scan_address(address);
    return a.card == b.card && a.link == b.link && a.unit == b.unit;
}

HRESULT Simulation::pull(ULONG address) {
    // Takes over the sinks' references so that they are released after lock_ is free. Unlike
    // unregister_sink, pulling does not wait for a call in progress.
    std::vector<CComPtr<Dorvik::IModuleInterruptNotify>> sinks;
    bool found = false;
    {
        std::lock_guard guard(lock_);
        std::vector<vesk::HardwareEntry> taken;
        if (Entry* entry = find(address)) {
            // The pulled item first, what it holds after by slot.
            taken.push_back(entry->record);
            sinks.emplace_back().Attach(entry->sink.Detach());
            // The record and sink are taken out first, because entry is invalid after this erase.
            // The index comes from the pointer's distance to the start of the storage.
            entries_.erase(entries_.begin() + (entry - entries_.data()));
            found = true;
        }
        std::erase_if(entries_, [&](Entry& entry) {
            if (!goes_with(address, address_of(entry.record.address))) return false;
            taken.push_back(entry.record);
            sinks.emplace_back().Attach(entry.sink.Detach());
            return true;
        });
        if (taken.size() > 1) {
            // Sorting starts at the second record to keep the pulled item in front. Pulling slot
            // 15 with slots 3 and 1 in the unit stores 15, 1, 3.
            std::sort(taken.begin() + 1, taken.end(), [](const vesk::HardwareEntry& a, const vesk::HardwareEntry& b) {
                return a.address[3] < b.address[3];
            });
        }
        // When nothing was taken, the earlier records stay, so pulling an empty address twice does
        // not lose what replug would bring back.
        if (!taken.empty()) pulled_[address] = std::move(taken);
    }
    // One removal is announced for the address, whatever came out with it and even if nothing was
    // there.
    deliver(&Simulation::hot_plug_notify_, "OnRemove", address, &Dorvik::IHotPlugNotify::OnRemove);
    return found ? S_OK : S_FALSE;
}

// Plugs back what was pulled at the address: all of it at once, then
// announces the item and after it each module it holds, in order.
HRESULT Simulation::replug(ULONG address) {
    std::vector<ULONG> announced;
    {
        std::lock_guard guard(lock_);
        const auto found = pulled_.find(address);
        if (found == pulled_.end()) return Dorvik::kNothingThere;
        // Records come back as they stood when pulled, but registers restart from the record's
        // initial values. The stored set is kept, so the same address can be replugged again.
        for (const vesk::HardwareEntry& record : found->second) {
            const ULONG at = address_of(record.address);
            Entry* entry = find(at);
            if (!entry) entry = &entries_.emplace_back();
            dress(*entry, record);
            // A controller is put back silently; only the other items are announced.
            if (Dorvik::scan_address(at).slot != Dorvik::kControllerSlot) announced.push_back(at);
        }
    }
    // Posted once all entries are in place, so the handler of the first OnAdd already finds the
    // rest.
    for (const ULONG at : announced)
        deliver(&Simulation::hot_plug_notify_, "OnAdd", at, &Dorvik::IHotPlugNotify::OnAdd);
    return S_OK;
}

void Simulation::press(ULONG address) {
    deliver(&Simulation::button_notify_, "OnPress", address, &Dorvik::IButtonPressNotify::OnPress);
}

HRESULT Simulation::raise_interrupt(ULONG controller) {
    {
        std::lock_guard guard(lock_);
        // Only existence is checked here. Whether the controller is reachable and has a sink is
        // decided at delivery, so S_OK does not promise a call.
        if (!find(controller)) return E_INVALIDARG;
    }
    post_interrupt(controller);
    return S_OK;
}

// Takes no lock_ itself, as a host interface calls it from its own thread. The controller is
// looked up by address when the task runs.
void Simulation::post_interrupt(ULONG controller) {
    callbacks_.post([this, controller] {
        CComPtr<Dorvik::IModuleInterruptNotify> sink;
        {
            std::lock_guard guard(lock_);
            Entry* entry = find(controller);
            // An interrupt of a controller that is gone or hidden by then is dropped, not kept for
            // later.
            if (entry && reachable_locked(*entry)) sink = entry->sink;
            if (!sink) return;
            note("OnInterrupt " + address_text(controller));
            callbacks_.calling(sink.p);
        }
        sink->raw_OnInterrupt(controller, 0);
        // Released before called wakes a waiting withdrawal, so that the task holds no reference
        // once the withdrawal goes on.
        sink.Release();
        callbacks_.called();
    });
}

void Simulation::fail(const std::string& operation, ULONG address, HRESULT code, std::u16string description,
                      LONG times) {
    std::lock_guard guard(lock_);
    // enter looks up the exact pair of operation and address, so a platform operation is filed
    // under the platform address whatever the test passed.
    if (IsPlatformOperation(operation)) address = kPlatformAddress;
    // A count of 0 or a success code cancels the plan. Any other call replaces the plan for the
    // same pair.
    if (times == 0 || SUCCEEDED(code)) {
        failures_.erase({operation, address});
        return;
    }
    failures_[{operation, address}] = Failure{code, std::move(description), times};
}

HRESULT Simulation::set_unreadable(ULONG address, bool unreadable) {
    std::lock_guard guard(lock_);
    Entry* entry = find(address);
    if (!entry) return E_INVALIDARG;
    // Kept in the record, so the mark survives a pull and replug. The entry need not be reachable.
    entry->record.unreadable = unreadable;
    return S_OK;
}

void Simulation::set_latency(LONG microseconds) {
    std::lock_guard guard(lock_);
    // Negative values count as no delay. enter copies the value under the lock, so calls already
    // sleeping keep the old one.
    latency_us_ = std::max<LONG>(microseconds, 0);
}

HRESULT Simulation::get_register(ULONG address, ULONG reg, BYTE* value) {
    if (!value) return E_POINTER;
    std::lock_guard guard(lock_);
    Entry* entry = find(address);
    // Test access passes over the backplane check, so registers of hidden entries can be read too.
    // On failure the output is left untouched.
    if (!entry || reg > 255) return E_INVALIDARG;
    *value = entry->registers[reg];
    return S_OK;
}

HRESULT Simulation::set_register(ULONG address, ULONG reg, BYTE value) {
    std::lock_guard guard(lock_);
    Entry* entry = find(address);
    if (!entry || reg > 255) return E_INVALIDARG;
    // Only the stored byte changes and no callback follows; but register 0 of the backplane
    // controller at once decides what is reachable.
    entry->registers[reg] = value;
    return S_OK;
}

// Like with_entry, but it also reaches entries hidden by the backplane and reports a missing one
// as E_INVALIDARG.
HRESULT Simulation::change_entry(ULONG address, const std::function<HRESULT(Entry&)>& change) {
    std::lock_guard guard(lock_);
    Entry* entry = find(address);
    return entry ? change(*entry) : E_INVALIDARG;
}

std::string Simulation::log_text() {
    std::lock_guard guard(lock_);
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
}

void Simulation::clear_log() {
    std::lock_guard guard(lock_);
    log_.clear();
    // The call count starts over together with the log.
    calls_ = 0;
}

// Counts calls of enter since the last clear_log. It differs from the number of log lines, which
// include callbacks and may have been trimmed.
LONG Simulation::call_count() {
    std::lock_guard guard(lock_);
    return calls_;
}

}  // namespace quor::outside::dorvik
