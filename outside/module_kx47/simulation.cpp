#include "outside/module_kx47/simulation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/reg_key.h"

namespace quor::outside::pmd {
namespace {

// Calls into stand-ins under way on this thread, and the events they posted.
struct PendingEvent {
    std::shared_ptr<Simulation> simulation;
    LONG id;
    LONG code;
    // Counted from the end of the outermost call, when the event is queued, not from the moment it
    // was posted.
    std::chrono::milliseconds delay;
};
// Kept in a table by thread rather than in thread storage: LeakSanitizer
// misreads the thread storage of libraries loaded at run time.
struct CallNesting {
    // Scopes open on the thread; the entry is erased when this falls to 0, so a later thread given
    // the same id starts afresh.
    int depth = 0;
    std::vector<PendingEvent> pending;
};
std::mutex& NestingLock() {
    static std::mutex* const lock = new std::mutex;  // lives to the process's end
    return *lock;
}
// Touched only under NestingLock(). Never freed, so a call that ends while statics are being
// destroyed still finds it.
std::map<std::thread::id, CallNesting>& Nesting() {
    static auto* const table = new std::map<std::thread::id, CallNesting>;
    return *table;
}

std::string Utf8(BSTR text) { return quor::com::to_utf8(quor::com::bstr_view(text)); }

// The threads of this library's simulations. When the library's statics go
// (at its unloading, or at the process's end) the threads still running are
// ended and waited for, so that none is still in a sink or a last release
// while the statics of the program go, or the library's code is unmapped.
// The table is made with the library's first simulation, after the statics
// of whoever made it, and so goes before those.
class SimulationThreads {
public:
    // Keeps `thread` until `ended` is ready; joins the threads that have ended.
    void Add(const std::shared_ptr<Simulation>& simulation, std::thread thread, std::future<void> ended) {
        std::lock_guard hold(lock_);
        // Threads that have ended are collected here, whenever another simulation is made. A ready
        // future means only the thread's return is left, so the join under the lock is short.
        std::erase_if(running_, [](Running& running) {
            if (running.ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
            running.thread.join();
            return true;
        });
        running_.push_back({simulation, std::move(thread), std::move(ended)});
    }
    ~SimulationThreads() {
        std::vector<Running> running;
        {
            // Taken out under the lock and worked on without it, so the waits below do not hold
            // it.
            std::lock_guard hold(lock_);
            running.swap(running_);
        }
        // All are told to end before the first wait, so they wind down side by side and share one
        // deadline: three slow threads cost 10 s together, not 30.
        for (Running& each : running)
            if (const std::shared_ptr<Simulation> simulation = each.simulation.lock()) simulation->End();
        const auto deadline = std::chrono::steady_clock::now() + kEndBound;
        for (Running& each : running) {
            // A thread that unloads the library (or ends the process) from a
            // sink cannot wait for itself.
            const bool own = each.thread.get_id() == std::this_thread::get_id();
            if (!own && each.ended.wait_until(deadline) == std::future_status::ready) {
                each.thread.join();
                continue;
            }
            if (!own)
                std::fprintf(stderr, "a simulation's thread did not end within %lld s\n",
                             static_cast<long long>(kEndBound.count()));
            // Destroying a std::thread that is neither joined nor detached would terminate the
            // process.
            each.thread.detach();
        }
    }

private:
    static constexpr std::chrono::seconds kEndBound{10};
    struct Running {
        // Weak, so the table does not prolong a simulation's life; one that is already gone needs
        // no End.
        std::weak_ptr<Simulation> simulation;
        std::thread thread;
        std::future<void> ended;
    };
    std::mutex lock_;
    std::vector<Running> running_;
};

// Built on first use, from Create; its destructor is what ends the threads left over.
SimulationThreads& Threads() {
    static SimulationThreads threads;
    return threads;
}

}  // namespace

std::string LogNumber(double value) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the length taken from `end.ptr`.
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

LONG ElementCount(SAFEARRAY* array) {
    // Both bounds are inclusive: 0 to 4 gives 5 elements, and an empty array, 0 to -1, gives 0.
    // Arrays of more than one dimension count as 0 too.
    LONG lower = 0, upper = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return 0;
    return upper - lower + 1;
}

// `values_` copies the member, not the parameter, which has been moved from by then. That depends
// on `defaults_` being declared before `values_`.
Simulation::Simulation(Values defaults) : defaults_(std::move(defaults)), values_(defaults_) {}

// The thread holds the simulation; the last holder may be the thread itself,
// so the thread is kept by the library's table rather than by its simulation.
std::shared_ptr<Simulation> Simulation::Create(Values defaults) {
    auto simulation = std::make_shared<Simulation>(std::move(defaults));
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::thread thread;
    {
        // The thread's first step takes the lock: it sees its own id.
        std::lock_guard hold(simulation->lock_);
        thread = std::thread(&Simulation::Run, simulation, std::move(ended));
        simulation->thread_ = thread.get_id();
    }
    Threads().Add(simulation, std::move(thread), std::move(end));
    return simulation;
}

// Detaching comes first: it clears the owner, so nothing more can be queued. The thread is only
// told to end, not waited for, as the caller may be that thread, making the object's last release.
void Simulation::Stop() {
    Detach();
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void Simulation::End() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
}

Simulation::CallScope::CallScope() {
    std::lock_guard hold(NestingLock());
    ++Nesting()[std::this_thread::get_id()].depth;
}

Simulation::CallScope::~CallScope() {
    // Filled under the lock and posted without it: PostAfter takes the same lock, which is not
    // recursive.
    std::vector<PendingEvent> pending;
    {
        std::lock_guard hold(NestingLock());
        const auto mine = Nesting().find(std::this_thread::get_id());
        if (mine == Nesting().end() || --mine->second.depth > 0) return;
        pending.swap(mine->second.pending);
        // The entry must be gone before the loop below, or, with an outer scope's count still
        // there, PostAfter would park the events again instead of queueing them.
        Nesting().erase(mine);
    }
    for (PendingEvent& event : pending) event.simulation->PostAfter(event.id, event.code, event.delay);
}

// The call is logged before anything can refuse it, so the log also shows calls that failed.
// Failures are looked up by operation alone; the arguments only go into the log.
HRESULT Simulation::Enter(const std::string& operation, const std::string& arguments) {
    std::lock_guard hold(lock_);
    log_.push_back(arguments.empty() ? operation : operation + " " + arguments);
    if (pulled_) return RPC_E_DISCONNECTED;
    const auto failure = failures_.find(operation);
    if (failure == failures_.end()) return S_OK;
    const HRESULT code = failure->second.code;
    // With `times` 2 the first call leaves 1, the second removes the entry and the third succeeds.
    // A negative count is not touched, so the failure stays until Fail clears or replaces it.
    if (failure->second.times > 0 && --failure->second.times == 0) failures_.erase(failure);
    return code;
}

CComVariant Simulation::Value(const std::string& name) const {
    std::function<CComVariant(const std::string&)> computed;
    {
        std::lock_guard hold(lock_);
        const auto found = values_.find(name);
        if (found != values_.end()) return found->second;
        // The hook is copied and called after the lock is released, so it may use the simulation
        // itself. A stored value wins over it, and with neither the answer is an empty variant.
        computed = computed_;
    }
    return computed ? computed(name) : CComVariant();
}

void Simulation::SetComputed(std::function<CComVariant(const std::string&)> computed) {
    std::lock_guard hold(lock_);
    computed_ = std::move(computed);
}

void Simulation::PostAfter(LONG id, LONG code, std::chrono::milliseconds delay) {
    {
        std::lock_guard hold(NestingLock());
        const auto mine = Nesting().find(std::this_thread::get_id());
        // Inside a call the event is only parked, so its sink cannot run before the call that
        // caused it has returned.
        if (mine != Nesting().end() && mine->second.depth > 0) {
            mine->second.pending.push_back({shared_from_this(), id, code, delay});
            return;
        }
    }
    // One reading of the clock serves both times: a delay of 0 gives `due` equal to `started`,
    // which marks an event without a task, and 2000 ms gives a task of exactly that length.
    const Clock::time_point now = Clock::now();
    Queue(id, code, now + delay, now);
}

LONG Simulation::TaskProgress() const {
    std::lock_guard hold(lock_);
    const Clock::time_point now = Clock::now();
    for (const Event& event : events_) {
        // Plain events have no duration; skipping them also keeps the division below from dividing
        // by zero.
        if (event.due <= event.started) continue;
        // A task can be past its time and still queued, for example while events are held.
        if (now >= event.due) return 100;
        // Multiplied before dividing, since these are whole numbers: 500 ms into 2000 ms gives 25,
        // and 1999 ms gives 99.
        return static_cast<LONG>((now - event.started) * 100 / (event.due - event.started));
    }
    return timedTaskEnded_ ? 100 : -1;
}

void Simulation::Pull() {
    {
        std::lock_guard hold(lock_);
        pulled_ = true;
        const Clock::time_point now = Clock::now();
        // Only events still waiting for their time are cut short; those already due keep their own
        // code.
        for (Event& event : events_)
            if (event.due > now) {
                event.due = now;
                event.code = E_FAIL;
            }
    }
    // Wakes the thread from its wait for the old due time, so that it reads the new one.
    changed_.notify_all();
}

bool Simulation::Pulled() const {
    std::lock_guard hold(lock_);
    return pulled_;
}

void Simulation::Store(const std::string& name, const VARIANT& value) {
    CComVariant copy(value);
    std::lock_guard hold(lock_);
    values_[name] = std::move(copy);
}

Values Simulation::Snapshot() const {
    std::lock_guard hold(lock_);
    return values_;
}

void Simulation::Replace(Values values) {
    std::lock_guard hold(lock_);
    // The old values end up in the parameter and are freed after the lock is released.
    values_.swap(values);
}

// A name without a default is removed altogether, so Value turns to the computed hook for it
// again.
void Simulation::Reset(const std::string& name) {
    std::lock_guard hold(lock_);
    const auto found = defaults_.find(name);
    if (found == defaults_.end())
        values_.erase(name);
    else
        values_[name] = found->second;
}

bool Simulation::Omitted(const std::string& name) const {
    std::lock_guard hold(lock_);
    return std::find(omitted_.begin(), omitted_.end(), name) != omitted_.end();
}

void Simulation::Attach(IUnknown* owner, std::function<void(LONG, LONG)> fire) {
    std::lock_guard hold(lock_);
    // Held without a reference: a counted one would keep the object from its final release, which
    // is what stops the simulation. Detach clears it before the object goes.
    owner_ = owner;
    fire_ = std::move(fire);
}

void Simulation::Detach() {
    std::vector<DWORD> published;
    // Declared outside the locked block so that the owners' references are released without the
    // lock; such a release may be the last one and come back into Detach.
    std::deque<Event> dropped;
    {
        std::unique_lock hold(lock_);
        owner_ = nullptr;
        fire_ = nullptr;
        dropped.swap(events_);
        published.swap(published_);
        // The event under way has already left the queue, so only `delivering_` tells of it. On
        // the simulation's own thread this call may come from inside that event's sink, and
        // waiting would never end.
        if (std::this_thread::get_id() != thread_)
            changed_.wait(hold, [this] { return !delivering_; });
    }
    changed_.notify_all();
    CComPtr<IRunningObjectTable> table;
    // The registrations keep the control object alive, and it holds the simulation; revoking them
    // breaks that hold. Done without the lock, as it can release the control object.
    if (!published.empty() && SUCCEEDED(GetRunningObjectTable(0, &table)))
        for (DWORD cookie : published) table->Revoke(cookie);
}

void Simulation::Post(LONG id, LONG code) { PostAfter(id, code, std::chrono::milliseconds(0)); }

void Simulation::Queue(LONG id, LONG code, Clock::time_point due, Clock::time_point started) {
    {
        std::lock_guard hold(lock_);
        // Without an owner there is nobody to send to, so an event posted before Attach or after
        // Detach is dropped silently.
        if (!owner_ || stopping_) return;
        // Each queued event holds a counted reference, so the object outlives its own events
        // unless Detach drops them.
        events_.push_back({CComPtr<IUnknown>(owner_), id, code, due, started});
        // A new task starts its progress afresh instead of showing the 100 left by the last one.
        if (due > started) timedTaskEnded_ = false;
    }
    changed_.notify_all();
}

// The loop tests everything anew after each wait, as the queue may have changed meanwhile. Events
// leave strictly in queue order: one due in 2 s at the front also holds back a plain event posted
// after it.
void Simulation::Run(std::shared_ptr<Simulation> self, std::promise<void> ended) {
    std::unique_lock hold(self->lock_);
    for (;;) {
        self->changed_.wait(hold, [&] { return self->stopping_ || (!self->held_ && !self->events_.empty()); });
        if (self->stopping_) break;
        // An event of a task under way waits for its time, or for a change.
        const Clock::time_point due = self->events_.front().due;
        if (due > Clock::now()) {
            self->changed_.wait_until(hold, due);
            continue;
        }
        Event event = std::move(self->events_.front());
        self->events_.pop_front();
        self->Deliver(event, hold);
    }
    std::deque<Event> left;
    left.swap(self->events_);
    // Must come before `self.reset()`, which may destroy the simulation and this mutex with it.
    hold.unlock();
    left.clear();  // their owners' last releases run here, before the thread counts as ended
    self.reset();
    ended.set_value();  // what is left of the thread is its return; a join waits for that
}

// The owner stays alive through the call; its last release, if the sink
// makes it, comes after the firing has ended.
void Simulation::Deliver(Event& event, std::unique_lock<std::mutex>& hold) {
    // A copy, because Detach may clear `fire_` while the call runs without the lock.
    const std::function<void(LONG, LONG)> fire = fire_;
    if (event.due > event.started) timedTaskEnded_ = true;  // its end reads 100 %
    delivering_ = true;
    hold.unlock();
    if (fire) fire(event.id, event.code);
    hold.lock();
    delivering_ = false;
    CComPtr<IUnknown> owner;
    // Taken out of the event, whose destructor runs in Run with the lock held; a last release
    // there would enter Detach and lock the mutex a second time.
    owner.Attach(event.owner.Detach());
    changed_.notify_all();
    hold.unlock();
    owner.Release();
    hold.lock();
}

void Simulation::WaitForDelivery() {
    std::unique_lock hold(lock_);
    // A sink that disconnects from within its own event would otherwise wait for itself.
    if (std::this_thread::get_id() == thread_) return;
    changed_.wait(hold, [this] { return !delivering_; });
}

// A count of 0 clears the failure, a positive one lets it hit that many calls, and a negative one
// keeps it. Setting it again replaces code and count.
void Simulation::Fail(const std::string& operation, HRESULT code, LONG times) {
    std::lock_guard hold(lock_);
    if (times == 0)
        failures_.erase(operation);
    else
        failures_[operation] = {code, times};
}

void Simulation::Omit(const std::string& name) {
    std::lock_guard hold(lock_);
    omitted_.push_back(name);
}

void Simulation::Hold(bool held) {
    {
        std::lock_guard hold(lock_);
        held_ = held;
    }
    changed_.notify_all();
}

// Calls the sink on the caller's thread, past the queue, so neither Hold nor a CallScope delays
// it. The counted owner keeps the object alive through the call.
void Simulation::FireHere(LONG id, LONG code) {
    std::function<void(LONG, LONG)> fire;
    CComPtr<IUnknown> owner;
    {
        std::lock_guard hold(lock_);
        fire = fire_;
        owner = owner_;
    }
    if (fire) fire(id, code);
}

bool Simulation::WaitForEvents(std::chrono::milliseconds bound) {
    std::unique_lock hold(lock_);
    // Held events count as settled, or a wait during Hold would always run to its bound. False
    // means the bound passed first.
    return changed_.wait_for(hold, bound, [this] { return (held_ || events_.empty()) && !delivering_; });
}

std::string Simulation::LogText() const {
    std::lock_guard hold(lock_);
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
}

void Simulation::ClearLog() {
    std::lock_guard hold(lock_);
    log_.clear();
}

// The running object table keeps the control object, and through it the simulation, alive until
// Detach revokes the cookies. A name that cannot be registered is passed over and the others still
// go in.
void Simulation::Publish(const std::vector<CComPtr<IMoniker>>& names) {
    CComPtr<SimulationControl> control;
    CComPtr<IRunningObjectTable> table;
    if (FAILED(SimulationControl::CreateInstance(&control.p, shared_from_this())) ||
        FAILED(GetRunningObjectTable(0, &table)))
        return;
    for (const CComPtr<IMoniker>& name : names) {
        DWORD cookie = 0;
        if (SUCCEEDED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, control->GetUnknown(), name, &cookie))) {
            std::lock_guard hold(lock_);
            published_.push_back(cookie);
        }
    }
}

std::u16string NextName(const SimulationKind& kind, std::atomic<LONG>& count) {
    // Raised before use, so the first object gets 1; the atomic count gives objects made at the
    // same time different numbers.
    return std::u16string(kind.prefix) + quor::com::to_utf16(std::to_string(++count));
}

HRESULT TextOut(Simulation& simulation, const char* operation, const char* name, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT entered = simulation.Enter(operation);
    if (FAILED(entered)) return entered;
    const CComVariant value = simulation.Value(name);
    // A value that is not a text, VT_NULL or a missing one included, succeeds with a null text.
    if (value.vt != VT_BSTR) return S_OK;
    *out = SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ArrayOut(Simulation& simulation, const char* operation, const char* name, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT entered = simulation.Enter(operation);
    if (FAILED(entered)) return entered;
    const CComVariant value = simulation.Value(name);
    if (!(value.vt & VT_ARRAY) || !value.parray) return S_OK;
    // The caller gets an array of its own, to be destroyed by it; the stored one is untouched.
    return SafeArrayCopy(value.parray, out);
}

// On failure `out` is left as it was. A name with no value converts from an empty variant and
// reads as 0.
HRESULT NumberOut(Simulation& simulation, const char* operation, const char* name, VARTYPE type, void* out) {
    if (!out) return E_POINTER;
    const HRESULT entered = simulation.Enter(operation);
    if (FAILED(entered)) return entered;
    const CComVariant value = simulation.Value(name);
    CComVariant converted;
    const HRESULT changed = VariantChangeType(&converted, &value, 0, type);
    if (FAILED(changed)) return changed;
    switch (type) {
        case VT_R4: *static_cast<FLOAT*>(out) = converted.fltVal; break;
        case VT_R8: *static_cast<DOUBLE*>(out) = converted.dblVal; break;
        case VT_BOOL: *static_cast<VARIANT_BOOL*>(out) = converted.boolVal; break;
        // Every type not listed above is written as a LONG, so `out` must have room for one.
        default: *static_cast<LONG*>(out) = converted.lVal; break;
    }
    return S_OK;
}

HRESULT ProgressOut(Simulation& simulation, LONG* progress) {
    // Read first even when a task will override it, so that the call is logged, a null pointer is
    // refused and a set failure takes effect. With 30 stored and a task a quarter done, the result
    // is 25.
    const HRESULT read = NumberOut(simulation, "get_Progress", "Progress", VT_I4, progress);
    const LONG running = simulation.TaskProgress();
    if (SUCCEEDED(read) && running >= 0) *progress = running;
    return read;
}

HRESULT KeepValue(Simulation& simulation, const char* operation, const char* name, const VARIANT& value,
                  const std::string& arguments) {
    const HRESULT entered = simulation.Enter(operation, arguments);
    // A refused call leaves the earlier value in place.
    if (SUCCEEDED(entered)) simulation.Store(name, value);
    return entered;
}

CComVariant ArrayValue(VARTYPE type, const void* data, ULONG count) {
    CComVariant value;
    value.parray = quor::com::safe_array_of(type, data, count);
    // Set only once there is an array, since the variant's destructor frees by type; without one
    // the result stays empty. VT_R4 (4) with VT_ARRAY (0x2000) gives 0x2004.
    if (value.parray) value.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    return value;
}

namespace {

bool OpenStartSettings(const SimulationKind& kind, CRegKey& key) {
    const std::u16string name = std::u16string(u"SOFTWARE\\QUOR\\Simulation\\") + kind.setting;
    return key.Open(HKEY_LOCAL_MACHINE, name.c_str(), KEY_READ) == ERROR_SUCCESS;
}

DWORD StartSetting(const SimulationKind& kind, const char16_t* value_name) {
    CRegKey key;
    DWORD value = 0;
    // A setting that cannot be read counts as 0, which the callers take as "not held" and S_OK.
    if (!OpenStartSettings(kind, key) || key.QueryDWORDValue(value_name, value) != ERROR_SUCCESS) return 0;
    return value;
}

}  // namespace

std::vector<std::string> OmittedAtStart(const SimulationKind& kind) {
    CRegKey key;
    char16_t text[256] = {};
    ULONG chars = 256;
    if (!OpenStartSettings(kind, key) || key.QueryStringValue(u"Omit", text, &chars) != ERROR_SUCCESS) return {};
    std::vector<std::string> names;
    const std::string list = quor::com::to_utf8(std::u16string_view(text));
    for (std::size_t at = 0; at <= list.size();) {
        // Without a further comma the end of the text closes the last name. "a,,b" gives "a" and
        // "b": the empty part is skipped, and `at` then passes the size and ends the loop. Blanks
        // are kept as part of a name.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) names.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return names;
}

bool HoldsEventsAtStart(const SimulationKind& kind) { return StartSetting(kind, u"HoldEvents") != 0; }

HRESULT AdviseFailureAtStart(const SimulationKind& kind) {
    // The DWORD's bits are the code: 0x80004005 becomes E_FAIL.
    return static_cast<HRESULT>(StartSetting(kind, u"FailAdvise"));
}

// ---- control

HRESULT SimulationControl::FailOperation(BSTR operation, HRESULT code, LONG times) {
    simulation_->Fail(Utf8(operation), code, times);
    return S_OK;
}

HRESULT SimulationControl::SetValue(BSTR name, VARIANT value) {
    // An empty variant means "back to the default", so a test cannot store an empty value this
    // way.
    if (value.vt == VT_EMPTY)
        simulation_->Reset(Utf8(name));
    else
        simulation_->Store(Utf8(name), value);
    return S_OK;
}

HRESULT SimulationControl::GetValue(BSTR name, VARIANT* value) {
    if (!value) return E_POINTER;
    // The caller's variant may be uninitialised, and VariantCopy clears its target first, so it
    // must be made valid before.
    VariantInit(value);
    CComVariant found = simulation_->Value(Utf8(name));
    return VariantCopy(value, &found);
}

HRESULT SimulationControl::OmitInterface(BSTR name) {
    simulation_->Omit(Utf8(name));
    return S_OK;
}

HRESULT SimulationControl::HoldEvents(VARIANT_BOOL hold) {
    simulation_->Hold(hold != VARIANT_FALSE);
    return S_OK;
}

HRESULT SimulationControl::FireEvent(LONG id, LONG code, VARIANT_BOOL here) {
    if (here != VARIANT_FALSE)
        simulation_->FireHere(id, code);
    else
        simulation_->Post(id, code);
    return S_OK;
}

HRESULT SimulationControl::WaitForEvents(LONG milliseconds) {
    // A negative time counts as 0, a mere look at the state. Running out of time gives S_FALSE,
    // which is a success code: callers must compare it, as FAILED does not catch it.
    return simulation_->WaitForEvents(std::chrono::milliseconds(std::max<LONG>(milliseconds, 0))) ? S_OK : S_FALSE;
}

HRESULT SimulationControl::GetLog(BSTR* lines) {
    if (!lines) return E_POINTER;
    *lines = quor::com::bstr_from_utf8(simulation_->LogText());
    return *lines ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimulationControl::ClearLog() {
    simulation_->ClearLog();
    return S_OK;
}

HRESULT SimulationControl::Pull() {
    simulation_->Pull();
    return S_OK;
}

}  // namespace quor::outside::pmd
