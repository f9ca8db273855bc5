#pragma once
// What the PMD stand-ins share: one simulation per component object, with
// the log of its calls, the failures and values tests set, the omitted
// sub-interfaces and the events it sends on a thread of its own, and the
// control object published in the running object table (simulation_control.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "outside/module_kx47/simulation_control.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace quor::outside::pmd {

using Values = std::map<std::string, CComVariant>;

// A number as the log writes it: floating values in the shortest text that
// reads back to the same value.
std::string LogNumber(double value);
template <class V>
void AppendArg(std::ostringstream& text, const V& value) {
    if constexpr (std::is_floating_point_v<V>)
        text << LogNumber(value);
    else
        text << value;
}

// "a b c": the arguments of a logged call in decimal.
template <class... Values>
std::string Args(const Values&... args) {
    std::ostringstream text;
    const char* separator = "";
    ((text << separator, AppendArg(text, args), separator = " "), ...);
    return text.str();
}

// The element count of an array argument, 0 for none.
LONG ElementCount(SAFEARRAY* array);

class Simulation : public std::enable_shared_from_this<Simulation> {
public:
    // A simulation whose thread runs until Stop (or until the stand-in's
    // library goes, which waits for it).
    static std::shared_ptr<Simulation> Create(Values defaults);
    explicit Simulation(Values defaults);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Logs the call; the failure set for it, else S_OK (once pulled, every
    // call fails with RPC_E_DISCONNECTED). Events posted while any call into
    // a stand-in runs on this thread wait until it returns.
    HRESULT Enter(const std::string& operation, const std::string& arguments = {});
    // A stored value, or what the computed-value hook answers for the name.
    CComVariant Value(const std::string& name) const;
    void SetComputed(std::function<CComVariant(const std::string&)> computed);
    void Store(const std::string& name, const VARIANT& value);
    bool Omitted(const std::string& name) const;
    Values Snapshot() const;
    void Replace(Values values);

    // Where events go: `owner` is held while one is under way, `fire` sends it.
    void Attach(IUnknown* owner, std::function<void(LONG id, LONG code)> fire);
    // No more events; waits for the one under way unless it is this thread's.
    void Detach();
    // Detaches, withdraws the published names and ends the thread.
    void Stop();
    // Ends the thread without waiting: no more events are queued, the one
    // under way finishes and the queued ones are dropped (their owners let go
    // on the thread, before it ends).
    void End();
    void Post(LONG id, LONG code);
    // An event that comes once `delay` has passed (a task under way).
    void PostAfter(LONG id, LONG code, std::chrono::milliseconds delay);
    // How far the task under way has come, 0 to 100 (100 once the last
    // timed task has ended); -1 without one.
    LONG TaskProgress() const;
    // The module is gone: a task under way ends at once with E_FAIL.
    void Pull();
    bool Pulled() const;
    // Returns once no event is under way (at once on the stand-in's thread).
    void WaitForDelivery();

    // ---- what the control object forwards
    void Fail(const std::string& operation, HRESULT code, LONG times);
    void Omit(const std::string& name);
    void Hold(bool hold);
    void FireHere(LONG id, LONG code);
    bool WaitForEvents(std::chrono::milliseconds bound);
    std::string LogText() const;
    void ClearLog();
    void Reset(const std::string& name);

    // Publishes the control object under each name (kept until Detach).
    void Publish(const std::vector<CComPtr<IMoniker>>& names);

    // Marks the calls into a stand-in on this thread.
    class CallScope {
    public:
        CallScope();
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
    };

private:
    using Clock = std::chrono::steady_clock;
    struct Event {
        CComPtr<IUnknown> owner;
        LONG id;
        LONG code;
        Clock::time_point due{};
        Clock::time_point started{};
    };
    struct Failure {
        HRESULT code;
        LONG times;
    };
    // `ended` is made ready once the thread has done its work.
    static void Run(std::shared_ptr<Simulation> self, std::promise<void> ended);
    void Queue(LONG id, LONG code, Clock::time_point due = {}, Clock::time_point started = {});
    void Deliver(Event& event, std::unique_lock<std::mutex>& hold);
    friend class CallScope;

    const Values defaults_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    Values values_;
    std::map<std::string, Failure> failures_;
    std::vector<std::string> omitted_;
    std::vector<std::string> log_;
    std::deque<Event> events_;
    IUnknown* owner_ = nullptr;
    std::function<void(LONG, LONG)> fire_;
    bool held_ = false;
    bool delivering_ = false;
    bool stopping_ = false;
    bool pulled_ = false;
    bool timedTaskEnded_ = false;  // the last timed task has ended
    std::function<CComVariant(const std::string&)> computed_;
    std::vector<DWORD> published_;
    std::thread::id thread_;  // the simulation's thread, kept by the library's table of threads
};

// The answers of a logged call out of a stored value: a text (VT_NULL
// gives a null text), an array copy, a number of the variant's type.
HRESULT TextOut(Simulation& simulation, const char* operation, const char* name, BSTR* out);
HRESULT ArrayOut(Simulation& simulation, const char* operation, const char* name, SAFEARRAY** out);
HRESULT NumberOut(Simulation& simulation, const char* operation, const char* name, VARTYPE type, void* out);
// "get_Progress": how far the timed task under way has come, else the
// "Progress" value.
HRESULT ProgressOut(Simulation& simulation, LONG* progress);
// A logged call that stores its argument under `name`.
HRESULT KeepValue(Simulation& simulation, const char* operation, const char* name, const VARIANT& value,
                  const std::string& arguments);
// A 1-D array of `count` elements of `type` copied from `data`.
CComVariant ArrayValue(VARTYPE type, const void* data, ULONG count);

// The control object of one simulation.
class SimulationControl : public quor::com::ComObject<SimulationControl, PmdSimulation::IPmdSimulation> {
public:
    explicit SimulationControl(std::shared_ptr<Simulation> simulation) : simulation_(std::move(simulation)) {}

    HRESULT FailOperation(BSTR operation, HRESULT code, LONG times) override;
    HRESULT SetValue(BSTR name, VARIANT value) override;
    HRESULT GetValue(BSTR name, VARIANT* value) override;
    HRESULT OmitInterface(BSTR name) override;
    HRESULT HoldEvents(VARIANT_BOOL hold) override;
    HRESULT FireEvent(LONG id, LONG code, VARIANT_BOOL here) override;
    HRESULT WaitForEvents(LONG milliseconds) override;
    HRESULT GetLog(BSTR* lines) override;
    HRESULT ClearLog() override;
    HRESULT Pull() override;

private:
    std::shared_ptr<Simulation> simulation_;
};

// The kind of simulation a name class parses: "Quor.<Name>Simulation:...".
// A test that needs the first events held sets the DWORD "HoldEvents" to 1
// under HKLM "SOFTWARE\QUOR\Simulation\<setting>" before the object is made;
// one whose first event connection must fail sets "FailAdvise" to the code,
// and one whose object must lack sub-interfaces from the start names them,
// comma-separated, in the text "Omit".
struct SimulationKind {
    CLSID name_class;
    const char16_t* prefix;   // with the colon
    const char16_t* setting;  // the key's last part
};
// Whether the kind's objects start with their events held.
bool HoldsEventsAtStart(const SimulationKind& kind);
// The code the kind's first Advise fails with, S_OK when none is set.
HRESULT AdviseFailureAtStart(const SimulationKind& kind);
// The sub-interfaces the kind's objects lack from the start.
std::vector<std::string> OmittedAtStart(const SimulationKind& kind);

// Binds a published name to the control object running under it.
template <const SimulationKind& Kind>
class SimulationName
    : public quor::com::ComObject<SimulationName<Kind>, quor::com::RunningObjectName, IParseDisplayName> {
public:
    static constexpr CLSID clsid = Kind.name_class;

    SimulationName() = default;
    explicit SimulationName(std::u16string name) : name_(std::move(name)) {}

    using quor::com::RunningObjectName::ParseDisplayName;
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!name || !eaten || !out) return E_POINTER;
        *out = nullptr;
        const std::u16string_view text(name);
        if (!text.starts_with(Kind.prefix)) return MK_E_SYNTAX;
        SimulationName* made = nullptr;
        const HRESULT created = SimulationName::CreateInstance(&made, std::u16string(text));
        if (FAILED(created)) return created;
        *eaten = static_cast<ULONG>(text.size());
        *out = made;
        return S_OK;
    }
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = clsid;
        return S_OK;
    }

private:
    std::u16string RunningName() const override { return name_; }
    std::u16string name_;
};

// The next number of a kind's objects in this process, from 1.
std::u16string NextName(const SimulationKind& kind, std::atomic<LONG>& count);
// Publishes `simulation`'s control under `names`, each bound by Kind's class.
template <const SimulationKind& Kind>
void PublishSimulation(Simulation& simulation, const std::vector<std::u16string>& names) {
    std::vector<CComPtr<IMoniker>> monikers;
    for (const std::u16string& name : names) {
        SimulationName<Kind>* made = nullptr;
        if (FAILED(SimulationName<Kind>::CreateInstance(&made, name))) continue;
        monikers.emplace_back().Attach(made);
    }
    simulation.Publish(monikers);
}

// A sub-interface that tests may omit, by its name.
struct OptionalInterface {
    const IID* iid;
    const char* name;
};

// A stand-in object: its own simulation, published as the next object of
// its Kind; the sub-interfaces T::kOptional lists answer E_NOINTERFACE once
// omitted. With an event point (Events), the simulation's events go to it
// and its Unadvise waits for the event under way.
template <class T, const SimulationKind& Kind, std::atomic<LONG>& Made, class... Entries>
class SimulatedObject : public quor::com::ComObject<T, Entries...> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        for (const OptionalInterface& optional : T::kOptional)
            if (*optional.iid == riid && object && sim_->Omitted(optional.name)) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
        return SimulatedObject::ComObject::QueryInterface(riid, object);
    }
    void FinalRelease() { sim_->Stop(); }

protected:
    explicit SimulatedObject(Values defaults) : sim_(Simulation::Create(std::move(defaults))) {}
    // Publishes the object's control; `fire` sends its events.
    void Start(std::function<void(LONG, LONG)> fire = nullptr) {
        if (fire) sim_->Attach(this->GetUnknown(), std::move(fire));
        if (HoldsEventsAtStart(Kind)) sim_->Hold(true);
        if (const HRESULT refused = AdviseFailureAtStart(Kind); FAILED(refused)) sim_->Fail("Advise", refused, 1);
        for (const std::string& name : OmittedAtStart(Kind)) sim_->Omit(name);
        PublishSimulation<Kind>(*sim_, {NextName(Kind, Made)});
    }
    HRESULT EventsConnected() { return sim_->Enter("Advise"); }
    HRESULT EventsDisconnected() {
        sim_->WaitForDelivery();
        return sim_->Enter("Unadvise");
    }

    std::shared_ptr<Simulation> sim_;
};

}  // namespace quor::outside::pmd
