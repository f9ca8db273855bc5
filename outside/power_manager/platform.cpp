/*
 * Keeps one process-wide book of the power held by modules and accounts, checks each reservation
 * against the budget, and reports changes as events. Callers change the book and queue events
 * under lock_; a single detached thread takes the events off in order and invokes the sinks.
 * sources_lock_ guards the list of event sources separately. The delivery thread holds neither
 * lock while a sink runs, so a sink may call back into the book. Enter is the separate step that
 * logs an operation and answers with a failure set through Fail.
 */
#include "outside/power_manager/platform.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "outside/dorvik/dorvik_control.h"
#include "outside/power_manager/power_manager.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"

namespace quor::outside::power_manager {
namespace {

// Picks the union member that belongs to vt; types other than VT_I2 and VT_BOOL are stored as a
// 32-bit value. These variants own no memory, so events can copy and drop them without
// VariantClear.
VARIANT Variant(VARTYPE vt, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_I2)
        v.iVal = static_cast<SHORT>(value);
    else if (vt == VT_BOOL)
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        v.lVal = value;
    return v;
}

std::string Joined(const Rails& rails) {
    std::string text;
    for (LONG value : rails) text += " " + std::to_string(value);
    return text;
}

}  // namespace

Platform& Platform::Get() {
    // Lives as long as the process: the book outlasts every power manager.
    static Platform* platform = new Platform();
    return *platform;
}

Platform::Platform() {
    // A failed read does not stop construction; the reason is dropped and the book starts with
    // what the read left.
    std::string ignored;
    Reset(ignored);
    // The thread starts after Reset, so the state is in place first. It can be detached because
    // Get never destroys the object it uses.
    thread_ = std::thread([this] { Deliver(); });
    thread_.detach();
}

HRESULT Platform::Reset(std::string& reason) {
    PowerState read;
    // The file is read before the lock is taken, so file access holds up nobody. The book is
    // replaced even when reading fails, and the result tells the caller.
    const HRESULT result = ReadPowerState(ChassisFilePath(), read, reason);
    std::lock_guard hold(lock_);
    state_ = std::move(read);
    modules_.clear();
    accounts_.clear();
    vpower_.clear();
    // Numbers start again at 1, so an account number from before a reset must not be used after
    // it.
    next_account_ = 1;
    failures_.clear();
    log_.clear();
    return result;
}

HRESULT Platform::Enter(const std::string& operation, REFIID iid, const std::string& arguments) {
    std::lock_guard hold(lock_);
    // Logged before the failure is looked up, so refused operations appear in the log too.
    log_.push_back(arguments.empty() ? operation : operation + " " + arguments);
    const auto found = failures_.find(operation);
    if (found == failures_.end()) return S_OK;
    Failure failure = found->second;
    // A count of 2 fails this call and the next, then the entry goes. A negative count is not
    // reduced and lasts until Fail is called with 0 or Reset clears it. The copy above is needed
    // because the entry may be erased here.
    if (found->second.times > 0 && --found->second.times == 0) failures_.erase(found);
    if (failure.text) return com::set_error_info(iid, failure.source, *failure.text, failure.code);
    return failure.code;
}

void Platform::Fail(const std::string& operation, HRESULT code, std::u16string source,
                    std::optional<std::u16string> text, LONG times) {
    std::lock_guard hold(lock_);
    if (times == 0) {
        failures_.erase(operation);
        return;
    }
    failures_[operation] = Failure{code, std::move(source), std::move(text), times};
}

// ---- the book ---------------------------------------------------------------

Rails Platform::Used() const {
    // The sum is made afresh from modules and accounts, so there is no running total to keep in
    // step. The caller holds lock_.
    Rails used{};
    for (const auto& [id, rails] : modules_)
        for (size_t i = 0; i < 4; ++i) used[i] += rails[i];
    for (const auto& [id, account] : accounts_)
        for (size_t i = 0; i < 4; ++i) used[i] += account.held[i];
    return used;
}

LONG Platform::UsedVPower() const {
    LONG used = 0;
    for (const auto& [id, power] : vpower_) used += power;
    return used;
}

// 3.3 V, 5 V and 12 V times the currents in mA.
LONG Platform::Milliwatts(const Rails& c) { return (33 * c[0] + 50 * c[1] + 120 * c[2] + 120 * c[3]) / 10; }

// Called with lock_ held, since QueueSpy reads the book and adds to the queue.
HRESULT Platform::Refuse(REFIID iid, LONG module, const Rails& currents) {
    QueueSpy(PowerMng::DISPID_SpyModuleFailed, module, currents);
    return com::set_error_info(iid, PowerMng::kPowerMngSource, u"Not enough power for the module.",
                               PowerMng::POWERMNG_E_NO_POWER);
}

namespace {

Rails Magnitudes(const Rails& currents) {
    Rails m{};
    for (size_t i = 0; i < 4; ++i) m[i] = std::abs(currents[i]);
    return m;
}

bool Fits(const Rails& used, const Rails& more, const Rails& budget) {
    // Reaching the budget exactly is allowed: 900 used plus 100 fits 1000, but 101 does not. One
    // rail over refuses the whole request.
    for (size_t i = 0; i < 4; ++i)
        if (used[i] + more[i] > budget[i]) return false;
    return true;
}

// Takes from `held` what `currents` asks, at most what it holds; what it took.
Rails Take(Rails& held, const Rails& currents) {
    Rails taken{};
    for (size_t i = 0; i < 4; ++i) {
        // Holding 300 and asked for 500, it takes 300 and leaves 0. The request must not be
        // negative, or the subtraction would add to the holding; callers pass it through
        // Magnitudes.
        taken[i] = std::min(held[i], currents[i]);
        held[i] -= taken[i];
    }
    return taken;
}

bool Empty(const Rails& rails) {
    return std::all_of(rails.begin(), rails.end(), [](LONG v) { return v == 0; });
}

}  // namespace

HRESULT Platform::Reserve(USHORT module, const Rails& currents, REFIID iid) {
    const Rails asked = Magnitudes(currents);
    std::lock_guard hold(lock_);
    // Check and booking share one lock, so two callers cannot both get the last of the budget.
    // Refusing before modules_[module] also avoids an empty entry.
    if (!Fits(Used(), asked, state_.budget)) return Refuse(iid, module, asked);
    Rails& held = modules_[module];
    for (size_t i = 0; i < 4; ++i) held[i] += asked[i];
    QueueSpy(PowerMng::DISPID_SpyModuleReserve, module, asked);
    return S_OK;
}

HRESULT Platform::Release(USHORT module, const Rails& currents) {
    std::lock_guard hold(lock_);
    Rails taken{};
    if (const auto found = modules_.find(module); found != modules_.end()) {
        taken = Take(found->second, Magnitudes(currents));
        if (Empty(found->second)) modules_.erase(found);
    }
    // Reports what was really taken, which is zero on all rails for a module that holds nothing.
    QueueSpy(PowerMng::DISPID_SpyModuleRelease, module, taken);
    return S_OK;
}

HRESULT Platform::OpenAccount(const std::array<LONG, 4>& place, LONG slots, LONG* account) {
    if (!account) return E_POINTER;
    if (slots < 1) return E_INVALIDARG;
    std::lock_guard hold(lock_);
    *account = next_account_++;
    accounts_[*account] = Account{place, slots, 0, {}};
    return S_OK;
}

HRESULT Platform::SetThreshold(LONG account, LONG watts) {
    std::lock_guard hold(lock_);
    const auto found = accounts_.find(account);
    if (found == accounts_.end()) return E_INVALIDARG;
    // The threshold is kept and shown in BookText; ReserveAccount checks the budget and not this
    // value.
    found->second.threshold = watts;
    return S_OK;
}

HRESULT Platform::ReserveAccount(LONG account, const Rails& currents, REFIID iid) {
    const Rails asked = Magnitudes(currents);
    std::lock_guard hold(lock_);
    const auto found = accounts_.find(account);
    if (found == accounts_.end()) return E_INVALIDARG;
    if (!Fits(Used(), asked, state_.budget)) return Refuse(iid, account, asked);
    for (size_t i = 0; i < 4; ++i) found->second.held[i] += asked[i];
    QueueSpy(PowerMng::DISPID_SpyModuleReserve, account, asked);
    return S_OK;
}

HRESULT Platform::ReleaseAccount(LONG account, const Rails& currents) {
    std::lock_guard hold(lock_);
    const auto found = accounts_.find(account);
    if (found == accounts_.end()) return E_INVALIDARG;
    // Unlike a module, an account emptied here stays open until CloseAccount.
    QueueSpy(PowerMng::DISPID_SpyModuleRelease, account, Take(found->second.held, Magnitudes(currents)));
    return S_OK;
}

HRESULT Platform::CloseAccount(LONG account) {
    std::lock_guard hold(lock_);
    const auto found = accounts_.find(account);
    if (found == accounts_.end()) return E_INVALIDARG;
    // Copied before the erase, so the event can name the released currents while the totals
    // already exclude the account.
    const Rails held = found->second.held;
    accounts_.erase(found);
    if (!Empty(held)) QueueSpy(PowerMng::DISPID_SpyModuleRelease, account, held);
    return S_OK;
}

HRESULT Platform::ReserveVPower(USHORT module, LONG power, REFIID iid) {
    const LONG asked = std::abs(power);
    std::lock_guard hold(lock_);
    // This power has its own budget; its events carry zero for all four rails.
    if (UsedVPower() + asked > state_.vpower_budget) {
        QueueSpy(PowerMng::DISPID_SpyModuleFailed, module, Rails{});
        return com::set_error_info(iid, PowerMng::kPowerMngSource, u"Not enough power for the module.",
                                   PowerMng::POWERMNG_E_NO_POWER);
    }
    vpower_[module] += asked;
    QueueSpy(PowerMng::DISPID_SpyModuleReserve, module, Rails{});
    return S_OK;
}

HRESULT Platform::ReleaseVPower(USHORT module, LONG power) {
    std::lock_guard hold(lock_);
    if (const auto found = vpower_.find(module); found != vpower_.end()) {
        found->second -= std::min(found->second, std::abs(power));
        if (found->second == 0) vpower_.erase(found);
    }
    QueueSpy(PowerMng::DISPID_SpyModuleRelease, module, Rails{});
    return S_OK;
}

void Platform::SetBudget(const Rails& budget, LONG vpower) {
    std::lock_guard hold(lock_);
    // Existing reservations stay. If 900 is in use and the budget drops to 800, even a request for
    // 0 is refused until enough is released.
    state_.budget = Magnitudes(budget);
    state_.vpower_budget = std::abs(vpower);
}

std::string Platform::BookText() {
    std::lock_guard hold(lock_);
    std::ostringstream out;
    out << "budget" << Joined(state_.budget) << " " << state_.vpower_budget << "\n";
    out << "used" << Joined(Used()) << " " << UsedVPower() << "\n";
    for (const auto& [id, rails] : modules_) out << "module " << id << Joined(rails) << "\n";
    for (const auto& [id, a] : accounts_)
        out << "account " << id << " " << a.place[0] << "." << a.place[1] << "." << a.place[2] << "." << a.place[3]
            << " " << a.slots << " " << a.threshold << Joined(a.held) << "\n";
    for (const auto& [id, power] : vpower_) out << "vpower " << id << " " << power << "\n";
    return out.str();
}

std::string Platform::LogText() {
    std::lock_guard hold(lock_);
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
}

void Platform::ClearLog() {
    std::lock_guard hold(lock_);
    log_.clear();
}

// ---- events
// -------------------------------------------------------------------

void Platform::QueueSpy(DISPID id, LONG module, const Rails& currents) {
    auto spy = [](DISPID event, std::optional<LONG> first, const Rails& rails) {
        Event e{PowerMng::_IPowerMngSpyEvents::iid, event, {}};
        if (first) e.arguments.push_back(Variant(VT_I4, *first));
        for (LONG current : rails) e.arguments.push_back(Variant(VT_I2, current));
        // The factors are tenths of a volt: currents of 1000, 500, 0 and 0 mA give (33000 + 25000)
        // / 10 = 5800 mW.
        e.arguments.push_back(Variant(VT_I4, Milliwatts(rails)));
        return e;
    };
    // Three events go out in this order: the change, the platform's use, what is left. Callers
    // update the book first, so the totals include the change.
    Queue(spy(id, module, currents));
    const Rails used = Used();
    Queue(spy(PowerMng::DISPID_SpyPlatformUse, std::nullopt, used));
    Rails available{};
    for (size_t i = 0; i < 4; ++i) available[i] = std::max<LONG>(0, state_.budget[i] - used[i]);
    Queue(spy(PowerMng::DISPID_SpyPlatformAvailable, std::nullopt, available));
}

void Platform::Queue(Event event) {
    events_.push_back(std::move(event));
    queued_.notify_all();
}

void Platform::Change(const std::function<void(PowerState&)>& change, REFIID iid, DISPID id,
                      std::vector<LONG> arguments) {
    {
        std::lock_guard hold(lock_);
        // The callback runs under lock_ and must not call methods that take it. The block ends
        // before Raise, which locks again.
        change(state_);
    }
    Raise(iid, id, std::move(arguments));
}

HRESULT Platform::SetBattery(LONG index, std::string_view entry) {
    Battery battery;
    std::string reason;
    if (!entry.empty() && FAILED(ReadBattery(entry, battery, reason))) return E_INVALIDARG;
    {
        std::lock_guard hold(lock_);
        auto& batteries = state_.batteries;
        // With two batteries, index 0 or 1 replaces or removes, 2 appends, and 3 is refused. An
        // empty entry at 2 is refused, as there is nothing to remove.
        if (index < 0 || static_cast<size_t>(index) > batteries.size()) return E_INVALIDARG;
        if (entry.empty()) {
            if (static_cast<size_t>(index) == batteries.size()) return E_INVALIDARG;
            batteries.erase(batteries.begin() + index);
        } else if (static_cast<size_t>(index) == batteries.size()) {
            batteries.push_back(std::move(battery));
        } else {
            batteries[index] = std::move(battery);
        }
    }
    Raise(PowerMng::_IPowerMngEvents::iid, PowerMng::DISPID_DeviceChange);
    return S_OK;
}

void Platform::Raise(REFIID iid, DISPID id, std::vector<LONG> arguments) {
    // Both ids are compared because a DISPID has meaning only within its interface.
    const bool ac_line = iid == PowerMng::_IPowerMngEvents::iid && id == PowerMng::DISPID_AcLineStatus;
    Event event{iid, id, {}};
    for (LONG value : arguments) event.arguments.push_back(Variant(ac_line ? VT_BOOL : VT_I4, value));
    std::lock_guard hold(lock_);
    Queue(std::move(event));
}

bool Platform::WaitForEvents(std::chrono::milliseconds bound) {
    std::unique_lock hold(lock_);
    // An empty queue is not enough, as the last event may still be with its sinks. Called from a
    // sink, this waits out the whole bound.
    return delivered_.wait_for(hold, bound, [&] { return events_.empty() && !delivering_; });
}

void Platform::Deliver() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock hold(lock_);
    for (;;) {
        queued_.wait(hold, [&] { return !events_.empty(); });
        Event event = std::move(events_.front());
        events_.pop_front();
        // Set under the same lock as the removal, so a waiter cannot see an empty queue and no
        // delivery in between.
        delivering_ = true;
        hold.unlock();
        std::vector<CComPtr<IUnknown>> sinks;
        {
            std::lock_guard listing(sources_lock_);
            // Sinks are gathered as counted references, so they outlive the lock; one may still
            // get this event after its source is removed.
            for (EventSource* source : sources_) source->CollectSinks(event.iid, sinks);
        }
        // DISPPARAMS takes arguments last first, so the milliwatts of a spy event come at index 0.
        std::vector<VARIANT> reversed(event.arguments.rbegin(), event.arguments.rend());
        for (const CComPtr<IUnknown>& sink : sinks) {
            CComQIPtr<IDispatch> dispatch(sink.p);
            if (!dispatch) continue;
            DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()),
                              0};
            VARIANT result;
            VariantInit(&result);
            try {
                dispatch->Invoke(event.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                 nullptr);
            } catch (...) {
                // A sink that throws keeps the event from no other sink.
            }
            VariantClear(&result);
        }
        // References are dropped before lock_ is retaken, since a last release can run the sink's
        // own code.
        sinks.clear();
        hold.lock();
        delivering_ = false;
        delivered_.notify_all();
    }
}

void Platform::AddSource(EventSource* source) {
    std::lock_guard hold(sources_lock_);
    // The list holds plain pointers, so a source must be removed before it is destroyed.
    sources_.push_back(source);
}

void Platform::RemoveSource(EventSource* source) {
    std::lock_guard hold(sources_lock_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

LONG Platform::SinkCount(REFIID iid) {
    std::vector<CComPtr<IUnknown>> sinks;
    std::lock_guard hold(sources_lock_);
    for (EventSource* source : sources_) source->CollectSinks(iid, sinks);
    return static_cast<LONG>(sinks.size());
}

std::string ChassisFilePath() {
    std::string reason;
    const std::string named = Dorvik::named_chassis_file(reason);
    // The demo chassis stands in when no file is named and no reason was given; an empty name with
    // a reason is returned as it is.
    return named.empty() && reason.empty() ? vesk::DemoChassisPath() : named;
}

}  // namespace quor::outside::power_manager
