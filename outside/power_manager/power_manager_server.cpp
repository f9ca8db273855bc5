// The power-manager stand-in's in-process server: the power manager, its
// fan and temperature object, and the platform's control object with the
// name it is registered under in the running object table.
#include <algorithm>
#include <mutex>

#include "outside/power_manager/platform.h"
#include "outside/power_manager/power_manager_control.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/registrar.h"
#include "platform/com/task_memory.h"

namespace quor::outside::power_manager {
namespace {

using namespace PowerMng;
using quor::com::ComObject;
using quor::com::ConnectionPoints;

// The state behind the objects here lives in this one Platform, not in the COM objects, so a
// booking made through one power manager shows in the book read through another.
Platform& platform() { return Platform::Get(); }

// Joins the values with single spaces and no leading one: {1, 1, 1} gives "1 1 1", and an empty
// list gives an empty string. Signs are kept and numbers are decimal, so module 0x2201 comes out
// as 8705.
std::string Args(std::initializer_list<LONG> values) {
    std::string text;
    for (LONG v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

// Anything but the first two event interfaces falls through to "ThermalEvents", so a new event
// interface needs a line of its own here or it would share that name.
std::string PointName(REFIID iid) {
    if (iid == _IPowerMngEvents::iid) return "Events";
    if (iid == _IPowerMngSpyEvents::iid) return "SpyEvents";
    return "ThermalEvents";
}

// Tells the platform of a connection made or ended, which a test may fail.
HRESULT NoteConnection(const char* what, REFIID point) {
    // The two parts make the operation's name, such as "AdviseEvents" or "UnadviseThermalEvents".
    // FailOperation must be given exactly that text to make a connection fail.
    return platform().Enter(what + PointName(point), IConnectionPointContainer::iid);
}

// Goes through the connection points named by Sources, with a fold over the types, and appends the
// sinks of the point whose interface is iid. A container without such a point adds nothing, so the
// platform can put the same question to each kind of source.
template <class Container, class... Sources>
void Collect(Container& container, REFIID iid, std::vector<CComPtr<IUnknown>>& sinks) {
    auto add = [&](quor::com::ConnectionPoint& point) {
        if (point.iid() != iid) return;
        for (CComPtr<IUnknown>& sink : point.sinks()) sinks.push_back(std::move(sink));
    };
    (add(container.template connection_point<Sources>()), ...);
}

// Adds no methods of its own interface: the object exists to offer the connection point for
// thermal events. The events themselves are raised by Control through the platform, which reaches
// the sinks by CollectSinks.
class FanTemperature
    : public ComObject<FanTemperature, IPowerMngFanTemperature, ConnectionPoints<_IPowerMngThermalEvents>>,
      public EventSource {
public:
    HRESULT FinalConstruct() {
        // The platform is handed a bare this, so FinalRelease must take it out again before the
        // object is gone; otherwise the next event would ask a dead object for its sinks.
        platform().AddSource(this);
        return S_OK;
    }
    void FinalRelease() { platform().RemoveSource(this); }

    void CollectSinks(REFIID iid, std::vector<CComPtr<IUnknown>>& sinks) override {
        Collect<FanTemperature, _IPowerMngThermalEvents>(*this, iid, sinks);
    }
    // The result goes back to the connection point's code, so a failure planned for
    // "AdviseThermalEvents" reaches the caller of Advise.
    HRESULT connection_made(const IID& point, DWORD) override { return NoteConnection("Advise", point); }
    HRESULT connection_ended(const IID& point, DWORD) override { return NoteConnection("Unadvise", point); }
};

// Calls that get past their pointer checks go first through Platform::Enter, which notes the name
// and arguments and may return a planned failure, and then read or change the platform's state.
// The fan object is the one thing a power manager holds for itself.
class PowerManager
    : public ComObject<PowerManager, IPowerMngInfo, IPowerMngEnergy, IPowerMngModuleEnergy, IPowerMngVPower,
                       IPowerMngThermal, ISupportErrorInfo, ConnectionPoints<_IPowerMngEvents, _IPowerMngSpyEvents>>,
      public EventSource {
public:
    static constexpr CLSID clsid = CLSID_PowerMng;

    // Defined further down, because it calls PublishControl, which needs the complete Control and
    // SimulationName classes.
    HRESULT FinalConstruct();
    void FinalRelease() { platform().RemoveSource(this); }

    void CollectSinks(REFIID iid, std::vector<CComPtr<IUnknown>>& sinks) override {
        Collect<PowerManager, _IPowerMngEvents, _IPowerMngSpyEvents>(*this, iid, sinks);
    }
    HRESULT connection_made(const IID& point, DWORD) override { return NoteConnection("Advise", point); }
    HRESULT connection_ended(const IID& point, DWORD) override { return NoteConnection("Unadvise", point); }

    // ---- IPowerMngInfo

    HRESULT DeviceQuantity(LONG* count) override {
        // Counts the battery entries, including one whose present flag is false; BatteryPresent
        // tells those apart.
        return Answer("DeviceQuantity", count, [](const PowerState& s) { return LONG(s.batteries.size()); });
    }
    HRESULT AcLineStatus(VARIANT_BOOL* on_line) override {
        return Answer("AcLineStatus", on_line,
                      [](const PowerState& s) { return s.on_line; });
    }
    HRESULT CurrentCapacity(LONG* percent) override {
        return Answer("CurrentCapacity", percent, [](const PowerState& s) { return s.capacity; });
    }
    HRESULT EstimatedTimeLeft(LONG* seconds) override {
        return Answer("EstimatedTimeLeft", seconds, [](const PowerState& s) { return s.time_left; });
    }
    // Unlike the other battery queries, this one does not refuse an index that names no battery.
    // With two batteries, 2 and -1 both give S_OK and VARIANT_FALSE.
    HRESULT BatteryPresent(LONG index, VARIANT_BOOL* present) override {
        if (!present) return E_POINTER;
        const HRESULT entered = platform().Enter("BatteryPresent", IPowerMngInfo::iid, Args({index}));
        if (FAILED(entered)) return entered;
        *present = platform().Read([&](const PowerState& s) {
            // The bounds are tested before the element is touched, and && stops at the first test
            // that fails, so batteries[index] is reached only with an index in range.
            return index >= 0 && size_t(index) < s.batteries.size() && s.batteries[index].present ? VARIANT_TRUE
                                                                                                  : VARIANT_FALSE;
        });
        return S_OK;
    }
    // Text and Value take a pointer to the Battery member to read, so a query differs from its
    // neighbours only in its name and that member.
    HRESULT BatteryName(LONG index, BSTR* name) override { return Text("BatteryName", index, name, &Battery::name); }
    HRESULT BatteryManufacturer(LONG index, BSTR* manufacturer) override {
        return Text("BatteryManufacturer", index, manufacturer, &Battery::manufacturer);
    }
    HRESULT BatteryChemistry(LONG index, BSTR* chemistry) override {
        return Text("BatteryChemistry", index, chemistry, &Battery::chemistry);
    }
    HRESULT BatteryDesignedCapacity(LONG index, LONG* milliwatts) override {
        return Value("BatteryDesignedCapacity", index, milliwatts, &Battery::designed);
    }
    HRESULT BatteryFullChargedCapacity(LONG index, LONG* milliwatts) override {
        return Value("BatteryFullChargedCapacity", index, milliwatts, &Battery::full);
    }
    HRESULT BatteryCurrentCapacity(LONG index, LONG* milliwatts) override {
        return Value("BatteryCurrentCapacity", index, milliwatts, &Battery::current);
    }
    HRESULT BatteryPowerState(LONG index, LONG* state) override {
        return Value("BatteryPowerState", index, state, &Battery::state);
    }

    // ---- IPowerMngEnergy

    HRESULT Reserve(USHORT module, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) override {
        // The list widens the arguments to LONG for the log, while the platform gets the original
        // types. The lambda may capture by reference because Book runs it before returning.
        return Book("Reserve", IPowerMngEnergy::iid, {module, vcc3, vcc5, vcc12p, vcc12n}, [&] {
            return platform().Reserve(module, {vcc3, vcc5, vcc12p, vcc12n}, IPowerMngEnergy::iid);
        });
    }
    HRESULT Release(USHORT module, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) override {
        return Book("Release", IPowerMngEnergy::iid, {module, vcc3, vcc5, vcc12p, vcc12n}, [&] {
            return platform().Release(module, {vcc3, vcc5, vcc12p, vcc12n});
        });
    }

    // ---- IPowerMngModuleEnergy

    HRESULT OpenAccount(LONG card, LONG link, LONG unit, LONG slot, LONG slot_count, LONG* account) override {
        // A null pointer is refused before Enter, so such a call leaves no trace in the log. The
        // account is zeroed before Enter too, so a failed call hands back 0 and not the caller's
        // old value.
        if (!account) return E_POINTER;
        *account = 0;
        return Book("OpenAccount", IPowerMngModuleEnergy::iid, {card, link, unit, slot, slot_count}, [&] {
            return platform().OpenAccount({card, link, unit, slot}, slot_count, account);
        });
    }
    HRESULT SetThreshold(LONG account, LONG watts) override {
        return Book("SetThreshold", IPowerMngModuleEnergy::iid, {account, watts},
                    [&] { return platform().SetThreshold(account, watts); });
    }
    HRESULT Reserve(LONG account, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) override {
        // Three interfaces have a Reserve and a Release. Each pair gets its own operation name, so
        // a failure planned for "Reserve" strikes the module reservation and not this one or
        // ReserveVPower.
        return Book("ReserveAccount", IPowerMngModuleEnergy::iid, {account, vcc3, vcc5, vcc12p, vcc12n}, [&] {
            return platform().ReserveAccount(account, {vcc3, vcc5, vcc12p, vcc12n}, IPowerMngModuleEnergy::iid);
        });
    }
    HRESULT Release(LONG account, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n) override {
        return Book("ReleaseAccount", IPowerMngModuleEnergy::iid, {account, vcc3, vcc5, vcc12p, vcc12n}, [&] {
            return platform().ReleaseAccount(account, {vcc3, vcc5, vcc12p, vcc12n});
        });
    }
    HRESULT CloseAccount(LONG account) override {
        return Book("CloseAccount", IPowerMngModuleEnergy::iid, {account},
                    [&] { return platform().CloseAccount(account); });
    }

    // ---- IPowerMngVPower

    HRESULT Reserve(USHORT module, LONG power) override {
        // Virtual power is booked against its own budget, a single number, apart from the four
        // rails.
        return Book("ReserveVPower", IPowerMngVPower::iid, {module, power},
                    [&] { return platform().ReserveVPower(module, power, IPowerMngVPower::iid); });
    }
    HRESULT Release(USHORT module, LONG power) override {
        return Book("ReleaseVPower", IPowerMngVPower::iid, {module, power},
                    [&] { return platform().ReleaseVPower(module, power); });
    }

    // ---- IPowerMngThermal

    HRESULT GetFanTemperature(IPowerMngFanTemperature** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const HRESULT entered = platform().Enter("GetFanTemperature", IPowerMngThermal::iid);
        if (FAILED(entered)) return entered;
        // Held over both the test and the creation, so two threads asking at once get the same
        // object rather than one each.
        std::lock_guard hold(fan_lock_);
        if (!fan_) {
            const HRESULT made = FanTemperature::ComObject::CreateInstance(&fan_.p);
            if (FAILED(made)) return made;
        }
        // QueryInterface adds a reference for the caller while fan_ keeps its own, so the object
        // lives at least as long as this power manager, and later calls return the same one.
        return fan_->QueryInterface(IPowerMngFanTemperature::iid, reinterpret_cast<void**>(object));
    }

private:
    // The common path of the queries without an index: pointer check, Enter, then read runs on the
    // platform's state. A failure leaves *out untouched, and a null pointer returns before the
    // call is logged.
    template <class T, class Read>
    HRESULT Answer(const char* operation, T* out, Read read) {
        if (!out) return E_POINTER;
        const HRESULT entered = platform().Enter(operation, IPowerMngInfo::iid);
        if (FAILED(entered)) return entered;
        *out = platform().Read(read);
        return S_OK;
    }
    // A battery's field; an index naming no battery is E_INVALIDARG.
    template <class T, class Out, class Give>
    HRESULT Field(const char* operation, LONG index, Out* out, T Battery::*field, Give give) {
        if (!out) return E_POINTER;
        const HRESULT entered = platform().Enter(operation, IPowerMngInfo::iid, Args({index}));
        if (FAILED(entered)) return entered;
        // The index is checked in the same Read that fetches the field, so both see one state of
        // the battery list. With two batteries, 0 and 1 pass, while -1 and 2 give E_INVALIDARG.
        // The call has been logged by then.
        return platform().Read([&](const PowerState& s) {
            if (index < 0 || size_t(index) >= s.batteries.size()) return E_INVALIDARG;
            return give(s.batteries[index].*field, out);
        });
    }
    HRESULT Text(const char* operation, LONG index, BSTR* out, std::u16string Battery::*field) {
        // Cleared before the checks in Field, so a planned failure or a bad index leaves a null
        // string that the caller can free without harm.
        if (out) *out = nullptr;
        return Field(operation, index, out, field, [](const std::u16string& text, BSTR* to) {
            *to = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            // An empty text still yields a string of length 0 and not null, so null here means
            // that the allocation failed. The caller owns the string and frees it with
            // SysFreeString.
            return *to ? S_OK : E_OUTOFMEMORY;
        });
    }
    // Differs from Text on failure: *out keeps whatever the caller had in it.
    HRESULT Value(const char* operation, LONG index, LONG* out, LONG Battery::*field) {
        return Field(operation, index, out, field, [](LONG value, LONG* to) {
            *to = value;
            return S_OK;
        });
    }
    // The common path of the calls that change the book. run is called only when Enter succeeds,
    // so a planned failure books nothing, though the attempt is in the log.
    template <class Run>
    HRESULT Book(const char* operation, REFIID iid, std::initializer_list<LONG> arguments, Run run) {
        const HRESULT entered = platform().Enter(operation, iid, Args(arguments));
        return FAILED(entered) ? entered : run();
    }

    // Guards fan_, which is empty until the first GetFanTemperature.
    std::mutex fan_lock_;
    CComPtr<FanTemperature> fan_;
};

// The platform's control object.
class Control : public ComObject<Control, IPowerMngSimulation> {
public:
    // A null description is kept apart from an empty one: it leaves text unset, and the call then
    // fails without error information. A null source stands for the power manager's own name. The
    // number of times goes to the platform as it is: 1 fails one call, and -1 goes on failing.
    HRESULT FailOperation(BSTR operation, HRESULT code, BSTR source, BSTR description, LONG times) override {
        std::optional<std::u16string> text;
        if (description) text = std::u16string(com::bstr_view(description));
        platform().Fail(com::to_utf8(com::bstr_view(operation)), code,
                        source ? std::u16string(com::bstr_view(source)) : std::u16string(kPowerMngSource),
                        std::move(text), times);
        return S_OK;
    }
    // The control object's methods do not go through Enter, so they neither appear in the log nor
    // can be made to fail by FailOperation.
    HRESULT GetBook(BSTR* lines) override { return TextOut(platform().BookText(), lines); }
    HRESULT GetLog(BSTR* lines) override { return TextOut(platform().LogText(), lines); }
    HRESULT ClearLog() override {
        platform().ClearLog();
        return S_OK;
    }
    HRESULT SetBudget(SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n, LONG vpower) override {
        platform().SetBudget({vcc3, vcc5, vcc12p, vcc12n}, vpower);
        return S_OK;
    }
    HRESULT SetAcLine(VARIANT_BOOL on_line) override {
        return General([on_line](PowerState& s) { s.on_line = on_line; }, DISPID_AcLineStatus, {on_line});
    }
    HRESULT SetCapacity(LONG percent) override {
        // Refused before General, so a percentage outside 0..100 changes nothing and fires no
        // event.
        if (percent < 0 || percent > 100) return E_INVALIDARG;
        return General([percent](PowerState& s) { s.capacity = percent; }, DISPID_CurrentCapacity, {percent});
    }
    HRESULT SetTimeLeft(LONG seconds) override {
        return General([seconds](PowerState& s) { s.time_left = seconds; }, DISPID_EstimatedTimeLeft, {seconds});
    }
    HRESULT SetBattery(LONG index, BSTR entry) override {
        return platform().SetBattery(index, com::to_utf8(com::bstr_view(entry)));
    }
    HRESULT RaiseCriticalTemperature() override {
        platform().Raise(_IPowerMngEvents::iid, DISPID_CriticalTemperature);
        return S_OK;
    }
    HRESULT SetCharger(LONG milliwatts) override {
        // Charger changes go to the spy events, unlike mains, capacity and time left, which go
        // through General to the general events.
        platform().Change([milliwatts](PowerState& s) { s.charger = milliwatts; }, _IPowerMngSpyEvents::iid,
                          DISPID_SpyCharger, {milliwatts});
        return S_OK;
    }
    HRESULT RaiseChargerFailed() override {
        platform().Raise(_IPowerMngSpyEvents::iid, DISPID_SpyChargerFailed);
        return S_OK;
    }
    HRESULT SetFanSpeed(LONG fan, LONG speed) override {
        // Raised only as an event; the speed is not put into PowerState, and the same holds for
        // the room temperature below.
        platform().Raise(_IPowerMngThermalEvents::iid, DISPID_FanSpeed, {fan, speed});
        return S_OK;
    }
    HRESULT SetRoomTemperature(LONG temperature) override {
        platform().Raise(_IPowerMngThermalEvents::iid, DISPID_RoomTemperature, {temperature});
        return S_OK;
    }
    HRESULT WaitForEvents(LONG milliseconds) override {
        // A negative wait is taken as 0. S_FALSE says the events were not delivered in time, and
        // since it is a success code, callers must compare with S_OK rather than use SUCCEEDED.
        return platform().WaitForEvents(std::chrono::milliseconds(std::max<LONG>(milliseconds, 0))) ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::string reason;
        const HRESULT read = platform().Reset(reason);
        // The reader's reason becomes the description in the thread's error information, and the
        // caller still gets the failing code. Success codes are all flattened to S_OK.
        if (FAILED(read)) return com::set_error_info(iid, kPowerMngSource, com::to_utf16(reason), read);
        return S_OK;
    }
    HRESULT GetSinkCount(LONG set, LONG* count) override {
        if (!count) return E_POINTER;
        // Indexed directly by the set number, so the order here must match the constants from
        // kGeneralSinks to kThermalSinks. The range check below keeps other numbers out of the
        // table.
        static const IID* const kSets[] = {&_IPowerMngEvents::iid, &_IPowerMngSpyEvents::iid,
                                           &_IPowerMngThermalEvents::iid};
        if (set < kGeneralSinks || set > kThermalSinks) return E_INVALIDARG;
        *count = platform().SinkCount(*kSets[set]);
        return S_OK;
    }

private:
    static HRESULT TextOut(const std::string& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = com::bstr_from_utf8(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Hands the change and its event to the platform in one call. The arguments become the
    // event's: SetCapacity(40) fires DISPID_CurrentCapacity with the single value 40.
    static HRESULT General(std::function<void(PowerState&)> change, DISPID id, std::vector<LONG> arguments) {
        platform().Change(change, _IPowerMngEvents::iid, id, std::move(arguments));
        return S_OK;
    }
};

// "Quor.PowerMngSimulation:platform": binds to the control object running under
// it.
class SimulationName : public ComObject<SimulationName, quor::com::RunningObjectName, IParseDisplayName> {
public:
    static constexpr CLSID clsid = CLSID_SimulationName;

    using quor::com::RunningObjectName::ParseDisplayName;
    // Only the one name parses.
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!name || !eaten || !out) return E_POINTER;
        *out = nullptr;
        // The whole name must match, case included; a longer name that merely begins with it is a
        // syntax error.
        if (std::u16string_view(name) != kSimulationName) return MK_E_SYNTAX;
        // The caller gets a new object, not this one. Until Detach hands over the reference, made
        // owns it.
        CComPtr<SimulationName> made;
        const HRESULT created = ComObject::CreateInstance(&made.p);
        if (FAILED(created)) return created;
        *eaten = static_cast<ULONG>(std::u16string_view(kSimulationName).size());
        *out = made.Detach();
        return S_OK;
    }
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = clsid;
        return S_OK;
    }

private:
    // The base class asks for the name here, so the object registered by PublishControl and one
    // parsed later give the same name and can be matched in the running object table.
    std::u16string RunningName() const override { return kSimulationName; }
};

// Registers the control object once per process, when the first power
// manager is made; the registration keeps it, with the platform, for the
// process's life.
void PublishControl() {
    static std::once_flag once;
    // Other threads making a power manager wait here until the first has finished. An early return
    // counts as done for call_once, so registration is attempted once and not again.
    std::call_once(once, [] {
        CComPtr<Control> control;
        CComPtr<SimulationName> name;
        CComPtr<IRunningObjectTable> table;
        if (FAILED(Control::ComObject::CreateInstance(&control.p)) ||
            FAILED(SimulationName::ComObject::CreateInstance(&name.p)) || FAILED(GetRunningObjectTable(0, &table)))
            return;
        DWORD cookie = 0;
        // The flag makes the table hold a strong reference, so the control object outlives the
        // local pointers released at the end of this block. The cookie is dropped because nothing
        // revokes the registration.
        table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, control->GetUnknown(), name, &cookie);
    });
}

// The control object is published while the power manager is being made, so a client that has
// created one can then look the control object up by name.
HRESULT PowerManager::FinalConstruct() {
    platform().AddSource(this);
    PublishControl();
    return S_OK;
}

// Registering and unregistering use this same list, so they cover the same classes. A class added
// here must also be named in DllGetClassObject, or its CLSID would be registered without a class
// object to serve it.
const quor::com::ClassRegistration kClasses[] = {
    {
        .clsid = CLSID_PowerMng,
        .description = "Power manager of the portable platform (simulated)",
        .prog_id = std::string(kPowerMngProgId) + ".1",
        .version_independent_prog_id = kPowerMngProgId,
        .programmable = false,
        .threading_model = quor::com::ThreadingModel::both,
        .type_library = std::nullopt,
    },
    {
        .clsid = CLSID_SimulationName,
        .description = "Name of the simulated power manager's controls",
        .prog_id = std::string(kSimulationNameProgId) + ".1",
        .version_independent_prog_id = kSimulationNameProgId,
        .programmable = false,
        .threading_model = quor::com::ThreadingModel::both,
        .type_library = std::nullopt,
    },
};

}  // namespace
}  // namespace quor::outside::power_manager

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace quor::outside::power_manager;
    return quor::com::GetClassObjectOf<PowerManager, SimulationName>(clsid, riid, object);
}
// S_FALSE keeps COM from unloading the module. The running object table still refers to the
// control object, whose code is in it.
extern "C" HRESULT DllCanUnloadNow() { return S_FALSE; }  // the platform stays with the process
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::power_manager::kClasses); }
extern "C" HRESULT DllUnregisterServer() {
    return quor::com::unregister_server(quor::outside::power_manager::kClasses);
}
