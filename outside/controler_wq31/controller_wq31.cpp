/*
 * Simulates a module controller whose answers a second interface can set. The logged calls of a
 * Controller go through `called`, which records them and looks up a failure set for them, and then
 * take their outs from one process-wide Settings; Control changes that same object, so a change
 * reaches every controller. g_lock guards it and isn't recursive, so the helpers take it one after
 * the other and never nested. Initialize enters the control object in the running object table
 * under the controller's location, where a client finds it by display name.
 */
#include "outside/controler_wq31/controller_wq31.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/moniker.h"
#include "platform/com/registrar.h"
#include "platform/com/safearray.h"
#include "platform/win/text.h"

namespace ControlerWq31 {

namespace {

namespace com = quor::com;

constexpr CLSID CLSID_SimulationName = "{B81E5C07-2F4A-4D39-A6C1-93E0D5B7F214}"_guid;
// COM takes the part of a display name before the colon as a ProgID to find its parser. This must
// therefore stay kSimulationProgId plus a colon.
constexpr std::u16string_view kSimulationPrefix = u"Quor.ControlerWq31Simulation:";
constexpr const char* kSimulationProgId = "Quor.ControlerWq31Simulation";

// The level is kept while the source is off; get_Power then answers kDarkLevel instead of it.
struct Source {
    bool on = true;
    DOUBLE level = 0;
};

// What the control object sets, for every controller of the process.
struct Settings {
    // Keyed by the name that a method passes to `called`, such as "get_Power". A name that no
    // method passes is stored without effect.
    std::map<std::string, HRESULT> failures;
    bool leave_outs = false;
    // While empty, get_State derives its answer from the controller: 2 once initialised, 0 before.
    std::optional<LONG> state;
    std::optional<std::u16string> serial = u"OLT-0001";  // empty: a null BSTR
    std::optional<std::u16string> identifier = u"Wq31";
    // No value gives a null array, an empty vector an array of no elements.
    std::optional<std::vector<std::u16string>> versions = std::vector<std::u16string>{u"1.0"};
    // The keys are also the only wavelengths that put_Source, get_Source and put_ActiveWavelength
    // accept.
    std::map<LONG, Source> sources{{1310, {true, -3.25}}, {1550, {true, -3.40}}};
    // Has to be a key of `sources`: get_Power looks it up with at(), which throws for any other
    // number.
    LONG active = 1310;
    bool refuse_controller = false;
    LONG simulation = 0;
    std::string log;
    // A count of living controllers and not a setting, which is why Reset carries it over.
    LONG objects = 0;
};

std::mutex g_lock;
Settings g_settings;

// Null and empty both become the empty text here, while `kept` below preserves the difference for
// the values that getters hand out.
std::string narrow(BSTR text) { return text ? quor::win::to_utf8(quor::win::wide_view(text)) : std::string(); }
std::optional<std::u16string> kept(BSTR text) {
    if (!text) return std::nullopt;
    return std::u16string(quor::win::wide_view(text));
}

// The log keeps its latest lines up to this size: a long run (a benchmark)
// neither grows it without end nor pays for moving all of it.
constexpr std::size_t kMaxLog = 1 << 20;

// One argument of a logged call, in decimal.
template <std::integral T>
void append_argument(std::string& line, T value) {
    // A 64-bit number takes at most 20 characters with its sign, so 24 are enough. to_chars writes
    // no terminator; the returned end pointer bounds the append.
    char digits[24];
    line += ' ';
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Records the call and answers what the control object set for it.
template <class... Args>
HRESULT called(const char* operation, Args... arguments) {
    std::lock_guard lock(g_lock);
    std::string& log = g_settings.log;
    // Cuts at the first line end in the second half, so the log still starts with a whole line. At
    // 1,048,600 bytes the search begins at 524,300. Every entry ends in a newline, so one is
    // found.
    if (log.size() > kMaxLog) log.erase(0, log.find('\n', log.size() / 2) + 1);
    log += operation;
    (append_argument(log, arguments), ...);
    log += '\n';
    // Looked up after logging, so a call that is made to fail still appears in the log.
    const auto failure = g_settings.failures.find(operation);
    return failure == g_settings.failures.end() ? S_OK : failure->second;
}

// Writes an out through `write` unless the control object keeps outs unwritten.
template <class Write>
HRESULT answer(HRESULT result, Write write) {
    // Callers pass the result of `called` as an argument, so that call has finished and released
    // the lock before it is taken here.
    std::lock_guard lock(g_lock);
    // The result plays no part in this: outs are written for a failing call too.
    if (!g_settings.leave_outs) write(g_settings);
    return result;
}

// A fresh BSTR for each call, which the caller has to free.
BSTR copy_of(const std::optional<std::u16string>& text) { return text ? com::bstr_from_utf16(*text) : nullptr; }

SAFEARRAY* versions_of(const std::optional<std::vector<std::u16string>>& versions) {
    if (!versions) return nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(versions->size()));
    // The test of `array` skips the loop when the allocation failed, and null is returned.
    for (LONG i = 0; array && i < static_cast<LONG>(versions->size()); ++i) {
        BSTR text = com::bstr_from_utf16((*versions)[static_cast<std::size_t>(i)]);
        SafeArrayPutElement(array, &i, text);
        // SafeArrayPutElement stored its own copy, so this one has to be freed.
        SysFreeString(text);
    }
    return array;
}

// "Quor.ControlerWq31Simulation:<c.l.u.s>": binds to the control object
// that an initialised controller shows under its location.
class SimulationName : public com::ComObject<SimulationName, com::RunningObjectName, IParseDisplayName> {
public:
    static constexpr CLSID clsid = CLSID_SimulationName;

    // The class factory needs an instance without a location, which serves as the parser; the
    // names it makes carry one.
    SimulationName() = default;
    explicit SimulationName(std::u16string location) : location_(std::move(location)) {}

    using com::RunningObjectName::ParseDisplayName;
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!name || !eaten || !out) return E_POINTER;
        *out = nullptr;
        const std::u16string_view text(name);
        // Only the prefix is checked. Whatever follows is taken as the location, and one that no
        // controller has published just isn't found in the table.
        if (!text.starts_with(kSimulationPrefix)) return MK_E_SYNTAX;
        CComPtr<SimulationName> made;
        const HRESULT created =
            ComObject::CreateInstance(&made.p, std::u16string(text.substr(kSimulationPrefix.size())));
        if (FAILED(created)) return created;
        *eaten = static_cast<ULONG>(text.size());
        *out = made.Detach();
        return S_OK;
    }
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = clsid;
        return S_OK;
    }

private:
    // Puts back the prefix that ParseDisplayName cut off, so a parsed name and a published one
    // compare as the same text.
    std::u16string RunningName() const override { return std::u16string(kSimulationPrefix) + location_; }
    std::u16string location_;
};

// Holds no state of its own: the setters and getters work on g_settings under the lock.
class Control : public com::ComObject<Control, IControllerWq31Simulation> {
public:
    static constexpr bool locks_module = false;  // the process keeps it

    HRESULT FailOperation(BSTR operation, HRESULT code) override {
        return change([&](Settings& s) {
            // S_OK lifts a failure set earlier. Any other code is stored and returned as it is, a
            // success code such as S_FALSE included.
            if (code == S_OK) s.failures.erase(narrow(operation));
            else s.failures[narrow(operation)] = code;
        });
    }
    HRESULT put_LeaveOutsUnwritten(VARIANT_BOOL leave) override {
        return change([&](Settings& s) { s.leave_outs = leave != VARIANT_FALSE; });
    }
    HRESULT put_State(LONG state) override {
        return change([&](Settings& s) { s.state = state; });
    }
    HRESULT put_SerialNumber(BSTR serial) override {
        // A null serial is kept as "no value", so get_SerialNumber then hands out a null BSTR, not
        // an empty one.
        return change([&](Settings& s) { s.serial = kept(serial); });
    }
    HRESULT put_Identifier(BSTR identifier) override {
        return change([&](Settings& s) { s.identifier = kept(identifier); });
    }
    HRESULT put_DSPVersions(SAFEARRAY* versions) override {
        std::optional<std::vector<std::u16string>> texts;
        if (versions) {
            texts.emplace();
            LONG lower = 0;
            // Below the lower bound, so the loop doesn't run if the bounds can't be read.
            LONG upper = -1;
            SafeArrayGetLBound(versions, 1, &lower);
            SafeArrayGetUBound(versions, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                BSTR text = nullptr;
                // Elements are read before the settings are touched, so an array that fails here
                // leaves the earlier versions in place.
                if (FAILED(SafeArrayGetElement(versions, &i, &text))) return E_INVALIDARG;
                texts->push_back(kept(text).value_or(u""));
                // SafeArrayGetElement hands out a copy of the text, which is this method's to
                // free.
                SysFreeString(text);
            }
        }
        return change([&](Settings& s) { s.versions = texts; });
    }
    HRESULT put_Level(LONG wavelength, DOUBLE dbm) override {
        return change([&](Settings& s) {
            // A wavelength without a source is passed over and still answered with S_OK.
            if (auto found = s.sources.find(wavelength); found != s.sources.end()) found->second.level = dbm;
        });
    }
    HRESULT put_RefuseController(VARIANT_BOOL refuse) override {
        // Reaches only controllers created afterwards, as each one copies the setting in
        // FinalConstruct.
        return change([&](Settings& s) { s.refuse_controller = refuse != VARIANT_FALSE; });
    }
    HRESULT get_Log(BSTR* log) override {
        if (!log) return E_POINTER;
        // Held while copying, so the text can't change under the conversion.
        std::lock_guard lock(g_lock);
        *log = com::bstr_from_utf8(g_settings.log);
        return S_OK;
    }
    HRESULT get_Objects(LONG* count) override {
        if (!count) return E_POINTER;
        std::lock_guard lock(g_lock);
        *count = g_settings.objects;
        return S_OK;
    }
    HRESULT get_Simulation(LONG* simulation) override {
        if (!simulation) return E_POINTER;
        std::lock_guard lock(g_lock);
        *simulation = g_settings.simulation;
        return S_OK;
    }
    HRESULT Reset() override {
        return change([](Settings& s) {
            // Controllers alive during a reset will still count themselves down. With two of them
            // and a count set back to 0, it would end at -2.
            const LONG objects = s.objects;
            s = Settings{};
            s.objects = objects;
        });
    }

private:
    // The lock is held while `apply` runs, so a change must not call anything that takes g_lock
    // itself.
    template <class Change>
    static HRESULT change(Change apply) {
        std::lock_guard lock(g_lock);
        apply(g_settings);
        return S_OK;
    }
};

class Controller : public com::ComObject<Controller, Sondrel::IModuleController, IController> {
public:
    static constexpr CLSID clsid = CLSID_ControllerWq31;

    // Counted up here and down in FinalRelease, which is what get_Objects reports.
    Controller() {
        std::lock_guard lock(g_lock);
        ++g_settings.objects;
    }
    void FinalRelease() {
        // Comes before the lock, so that no call into the running object table is made while
        // g_lock is held.
        revoke();
        std::lock_guard lock(g_lock);
        --g_settings.objects;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Answers from the object's own copy, because COM requires QueryInterface to give the same
        // answer for an object's whole life. The other interfaces stay available.
        if (riid == IController::iid && refused_) {
            if (object) *object = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, object);
    }
    HRESULT FinalConstruct() {
        std::lock_guard lock(g_lock);
        refused_ = g_settings.refuse_controller;
        return S_OK;
    }

    // Sondrel::IModuleController
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, VARIANT_BOOL reserve) override {
        // With reserve set to VARIANT_TRUE, which is -1, the log line reads "Initialize 0 1 0 3
        // -1" for the location 0.1.0.3.
        const HRESULT result = called("Initialize", card, link, unit, slot, reserve);
        // A failure leaves the earlier location and the published name as they were.
        if (FAILED(result)) return result;
        const SHORT where[] = {card, link, unit, slot};
        std::copy(std::begin(where), std::end(where), location_);
        initialised_ = true;
        // Must follow the copy above, since the published name is built from location_.
        publish();
        return result;
    }
    HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) override {
        return answer(called("GetLocation"), [&](Settings&) {
            USHORT* const outs[] = {card, link, unit, slot};
            // Null pointers are skipped one by one, so a caller may ask for some of the four only.
            // Before Initialize all four are 0.
            for (std::size_t i = 0; i < 4; ++i)
                if (outs[i]) *outs[i] = static_cast<USHORT>(location_[i]);
        });
    }
    // Logged and answered only; no setting changes.
    HRESULT RestoreDefaultConfig() override { return called("RestoreDefaultConfig"); }
    HRESULT get_SerialNumber(BSTR* serial) override {
        return answer(called("get_SerialNumber"), [&](Settings& s) { if (serial) *serial = copy_of(s.serial); });
    }
    HRESULT get_Identifier(BSTR* identifier) override {
        return answer(called("get_Identifier"), [&](Settings& s) { if (identifier) *identifier = copy_of(s.identifier); });
    }
    HRESULT get_State(LONG* state) override {
        // A state set by the control object wins over the derived one, for all controllers.
        return answer(called("get_State"), [&](Settings& s) { if (state) *state = s.state.value_or(initialised_ ? 2 : 0); });
    }
    HRESULT PrepareForRemoval() override { return called("PrepareForRemoval"); }
    HRESULT get_ModuleFlag(VARIANT_BOOL* flag) override {
        return answer(called("get_ModuleFlag"), [&](Settings&) { if (flag) *flag = flag_; });
    }
    HRESULT put_ModuleFlag(LONG flag) override {
        const HRESULT result = called("put_ModuleFlag", flag);
        // Any nonzero number counts as true: 5 is stored as VARIANT_TRUE. A failed call leaves the
        // flag alone.
        if (SUCCEEDED(result)) flag_ = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return result;
    }
    // The loss test set's controller answers an array of texts here.
    HRESULT get_DSPVersions(BSTR* versions) override {
        return answer(called("get_DSPVersions"), [&](Settings& s) {
            // The slot is declared as a BSTR but receives a SAFEARRAY pointer. A caller has to
            // read it as an array and free it with SafeArrayDestroy, not with SysFreeString.
            if (versions) *reinterpret_cast<SAFEARRAY**>(versions) = versions_of(s.versions);
        });
    }

    // IController
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT put_Simulation(LONG simulation) override {
        const HRESULT result = called("put_Simulation", simulation);
        std::lock_guard lock(g_lock);
        g_settings.simulation = simulation;
        return result;
    }
    HRESULT put_Source(LONG wavelength, VARIANT_BOOL on) override {
        const HRESULT result = called("put_Source", wavelength, on);
        std::lock_guard lock(g_lock);
        const auto found = g_settings.sources.find(wavelength);
        // An unknown wavelength gives E_INVALIDARG even if another failure was set for the call;
        // it is in the log by then.
        if (found == g_settings.sources.end()) return E_INVALIDARG;
        if (SUCCEEDED(result)) found->second.on = on != VARIANT_FALSE;
        return result;
    }
    HRESULT get_Source(LONG wavelength, VARIANT_BOOL* on) override {
        const HRESULT result = called("get_Source", wavelength);
        std::lock_guard lock(g_lock);
        const auto found = g_settings.sources.find(wavelength);
        if (found == g_settings.sources.end()) return E_INVALIDARG;
        // Done here and not through `answer`, because the lookup can fail. So the test for
        // unwritten outs is repeated under this one lock.
        if (on && !g_settings.leave_outs) *on = found->second.on ? VARIANT_TRUE : VARIANT_FALSE;
        return result;
    }
    HRESULT put_ActiveWavelength(LONG wavelength) override {
        const HRESULT result = called("put_ActiveWavelength", wavelength);
        std::lock_guard lock(g_lock);
        // Keeps the active wavelength among the sources, on which get_Power relies.
        if (!g_settings.sources.contains(wavelength)) return E_INVALIDARG;
        if (SUCCEEDED(result)) g_settings.active = wavelength;
        return result;
    }
    HRESULT get_ActiveWavelength(LONG* wavelength) override {
        return answer(called("get_ActiveWavelength"), [&](Settings& s) { if (wavelength) *wavelength = s.active; });
    }
    HRESULT get_Power(DOUBLE* dbm) override {
        return answer(called("get_Power"), [&](Settings& s) {
            // By default 1310 is active and on, which gives -3.25. After put_Source switches 1310
            // off the answer is kDarkLevel, although the level is still stored.
            const Source& source = s.sources.at(s.active);
            if (dbm) *dbm = source.on ? source.level : kDarkLevel;
        });
    }

private:
    bool refused_ = false;
    bool initialised_ = false;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    SHORT location_[4] = {0, 0, 0, 0};
    // The running object table's cookie; 0 means that nothing is registered.
    DWORD published_ = 0;

    // Shows the control object under this controller's location.
    void publish() {
        // A second Initialize may bring another location, and without this the old name would stay
        // in the table with its cookie lost.
        revoke();
        std::u16string location;
        for (SHORT n : location_) location += (location.empty() ? u"" : u".") + quor::win::to_utf16(std::to_string(n));
        CComPtr<IControllerWq31Simulation> control;
        CComPtr<SimulationName> name;
        CComPtr<IRunningObjectTable> table;
        // If any step fails the controller just stays unpublished; Initialize still reports
        // success, as this method returns nothing.
        if (FAILED(get_simulation(&control)) || FAILED(SimulationName::ComObject::CreateInstance(&name.p, location)) ||
            FAILED(GetRunningObjectTable(0, &table)))
            return;
        // Flag 0 is COM's weak registration, which doesn't keep the object alive. The static
        // reference in get_simulation does that.
        table->Register(0, control, name, &published_);
    }
    void revoke() {
        if (!published_) return;
        CComPtr<IRunningObjectTable> table;
        if (SUCCEEDED(GetRunningObjectTable(0, &table))) table->Revoke(published_);
        // Cleared even if the table couldn't be reached, so a further call does nothing.
        published_ = 0;
    }
};

const com::ClassRegistration kClasses[] = {
    {
        .clsid = CLSID_ControllerWq31,
        .description = "Module controller of the optical loss test set (simulated)",
        .prog_id = "Quor.ControlerWq31.1",
        .version_independent_prog_id = "Quor.ControlerWq31",
        .threading_model = com::ThreadingModel::both,
    },
    {
        .clsid = CLSID_SimulationName,
        .description = "Name of the simulated loss test set controller's controls",
        .prog_id = std::string(kSimulationProgId) + ".1",
        .version_independent_prog_id = kSimulationProgId,
        .threading_model = com::ThreadingModel::both,
    },
};

}  // namespace

HRESULT get_simulation(IControllerWq31Simulation** control) {
    // Made once, even when threads race. If creation fails the pointer stays null for good, and
    // each later call answers E_OUTOFMEMORY.
    static const CComPtr<Control> the_control = [] {
        CComPtr<Control> made;
        Control::ComObject::CreateInstance(&made.p);
        return made;
    }();
    if (!control) return E_POINTER;
    *control = nullptr;
    if (!the_control) return E_OUTOFMEMORY;
    // QueryInterface adds the reference that the caller has to release.
    return the_control->QueryInterface(IControllerWq31Simulation::iid, reinterpret_cast<void**>(control));
}

}  // namespace ControlerWq31

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace ControlerWq31;
    // Serves both classes: clients create the controller, while COM asks for the name class when
    // it parses a display name.
    return quor::com::GetClassObjectOf<Controller, SimulationName>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
// Does the same as DllRegisterServer, under a name that doesn't clash with the same export of
// another server in one program.
HRESULT ControlerWq31::register_stand_in() { return quor::com::register_server(ControlerWq31::kClasses); }

extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(ControlerWq31::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(ControlerWq31::kClasses); }
