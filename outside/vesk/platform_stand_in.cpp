#include "outside/vesk/platform_stand_in.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "outside/tavrick/instrument.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/moniker.h"
#include "platform/com/registrar.h"
#include "platform/com/task_memory.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleBroker>() {
    static const DispatchTable table{
        method(1, "SelectModule", &IModuleBroker::SelectModule),
        prop_get(2, "PhysicalAddress", &IModuleBroker::get_PhysicalAddress),
    };
    return table;
}

namespace quor::outside::vesk {
namespace {

using quor::com::ComObject;

constexpr CLSID kMonikerClass = "{3D5F7A21-9C4B-4E8D-A1F6-2B7C9E0D4A53}"_guid;
constexpr const char16_t* kPrefix = u"QUOR.instrument:";
// Longer names are no instrument name: refused before anything is kept.
constexpr size_t kMaxNameUnits = 1024;

struct State {
    std::mutex lock;
    Chassis chassis;
    bool chassis_set = false;  // until then, the demonstration chassis
    std::atomic<std::uint64_t> chassis_number{0};  // read without the lock, by every identification
    std::map<std::u16string, CComPtr<IDispatch>> bound;
    std::vector<std::u16string> names;
    std::vector<DWORD> cookies;
    std::vector<LONG> remote_modes;
    std::optional<bool> option;  // until set, the chassis' value
};

State& state() {
    static State s;
    return s;
}

// The chassis served, under the state's lock.
const Chassis& Served(State& s) {
    if (!s.chassis_set) {
        LoadChassis(DemoChassisPath(), &s.chassis);  // an unreadable file serves no modules
        s.chassis_set = true;
    }
    return s.chassis;
}

std::optional<ChassisModule> ModuleAt(LONG logical_number) {
    std::lock_guard guard(state().lock);
    for (const auto& module : Served(state()).modules)
        if (module.logical_number == logical_number) return module;
    return std::nullopt;
}

std::optional<ChassisModule> ModuleAtAddress(const std::u16string& address) {
    std::lock_guard guard(state().lock);
    for (const auto& module : Served(state()).modules)
        if (module.physical_address == address) return module;
    return std::nullopt;
}

// The four numbers of a dotted module address (card.link.unit.slot).
bool ReadLocation(const std::u16string& address, SHORT (&location)[4]) {
    const std::string text = quor::com::to_utf8(address);
    int read = 0;
    const char* at = text.c_str();
    for (SHORT& number : location) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < 0 || value > 0x7FFF) return false;
        number = static_cast<SHORT>(value);
        ++read;
        at = *end == '.' ? end + 1 : end;
    }
    return read == 4 && *at == '\0';
}

// What the platform does with an instrument it creates, once: the option
// text of its chassis entry when it has one and the object takes it, else
// the module's address; an object that takes neither is handed out as is.
HRESULT InitializeInstrument(IDispatch* instrument, const ChassisModule& module) {
    const ChassisInstrument* description = module.instrument ? &*module.instrument : nullptr;
    CComPtr<Tavrick::IInitializeInstrument> byText;
    if (description && !description->options.empty() &&
        SUCCEEDED(instrument->QueryInterface(Tavrick::IInitializeInstrument::iid, reinterpret_cast<void**>(&byText)))) {
        CComBSTR name(description->name), options(description->options);
        return byText->Initialize(name, options);
    }
    CComPtr<Tavrick::IInitializeInstrumentLocation> byLocation;
    if (FAILED(instrument->QueryInterface(Tavrick::IInitializeInstrumentLocation::iid,
                                          reinterpret_cast<void**>(&byLocation))))
        return S_OK;
    SHORT location[4] = {};
    if (!ReadLocation(module.physical_address, location)) return E_INVALIDARG;
    CComBSTR none;
    return byLocation->Initialize(location[0], location[1], location[2], location[3], none, none);
}

class Broker : public ComObject<Broker, IModuleBroker> {
public:
    HRESULT SelectModule(LONG logical_number) override {
        selected_ = ModuleAt(logical_number);
        return selected_ ? S_OK : E_INVALIDARG;
    }
    HRESULT get_PhysicalAddress(BSTR* address) override {
        if (!address) return E_POINTER;
        *address = nullptr;
        if (!selected_) return E_FAIL;
        *address = SysAllocStringLen(selected_->physical_address.data(),
                                     static_cast<UINT>(selected_->physical_address.size()));
        return *address ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::optional<ChassisModule> selected_;
};

// "addr(<address>!<class id>):" split; false when the text is not of that form.
bool SplitName(const std::u16string& rest, std::u16string& address, std::u16string& class_id) {
    const std::u16string open = u"addr(";
    const std::u16string close = u"):";
    if (rest.size() < open.size() + close.size() + 1 || rest.compare(0, open.size(), open) != 0 ||
        rest.compare(rest.size() - close.size(), close.size(), close) != 0)
        return false;
    const std::u16string inner = rest.substr(open.size(), rest.size() - open.size() - close.size());
    const size_t bang = inner.find(u'!');
    if (bang == std::u16string::npos || bang == 0 || bang + 1 == inner.size()) return false;
    address = inner.substr(0, bang);
    class_id = inner.substr(bang + 1);
    return class_id.find(u'!') == std::u16string::npos;
}

HRESULT ClassOf(const std::u16string& class_id, CLSID* clsid) {
    return class_id.front() == u'{' ? CLSIDFromString(class_id.c_str(), clsid)
                                    : CLSIDFromProgID(class_id.c_str(), clsid);
}

class InstrumentMoniker : public ComObject<InstrumentMoniker, quor::com::MonikerBase, IParseDisplayName> {
public:
    InstrumentMoniker() = default;
    InstrumentMoniker(std::u16string name, std::u16string address, std::u16string class_id)
        : name_(std::move(name)), address_(std::move(address)), class_id_(std::move(class_id)) {}

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = kMonikerClass;
        return S_OK;
    }
    // Instrument monikers are not persisted.
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (!name) return E_POINTER;
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
        if (!*name) return E_OUTOFMEMORY;
        std::memcpy(*name, name_.c_str(), (name_.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx* context, IMoniker*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        return ParseDisplayName(context, name, eaten, out);
    }
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!eaten || !out) return E_POINTER;
        *eaten = 0;
        *out = nullptr;
        if (!name) return E_INVALIDARG;
        const std::u16string text(name);
        const std::u16string prefix(kPrefix);
        std::u16string address, class_id;
        if (text.size() > kMaxNameUnits || text.compare(0, prefix.size(), prefix) != 0 ||
            !SplitName(text.substr(prefix.size()), address, class_id))
            return MK_E_SYNTAX;
        *eaten = static_cast<ULONG>(text.size());
        return InstrumentMoniker::CreateInstance(IMoniker::iid, reinterpret_cast<void**>(out), text, address,
                                                 class_id);
    }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const std::optional<ChassisModule> module = ModuleAtAddress(address_);
        if (!module) return MK_E_NOOBJECT;
        CComPtr<IDispatch> instrument;
        {
            std::lock_guard guard(state().lock);
            state().names.push_back(name_);
            auto found = state().bound.find(name_);
            if (found != state().bound.end()) instrument = found->second;
        }
        if (!instrument) {
            CLSID clsid{};
            if (HRESULT hr = ClassOf(class_id_, &clsid); FAILED(hr)) return hr;
            if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid,
                                              reinterpret_cast<void**>(&instrument));
                FAILED(hr))
                return hr;
            if (HRESULT hr = InitializeInstrument(instrument, *module); FAILED(hr)) return hr;
            std::lock_guard guard(state().lock);
            state().bound.emplace(name_, instrument);
        }
        return instrument->QueryInterface(riid, object);
    }

private:
    std::u16string name_, address_, class_id_;
};

template <class T>
HRESULT RegisterClassObject(REFCLSID clsid) {
    CComPtr<IClassFactory> factory;
    if (HRESULT hr = quor::com::ComObject<quor::com::ClassFactory<T>, IClassFactory>::CreateInstance(factory); FAILED(hr)) return hr;
    DWORD cookie = 0;
    if (HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        FAILED(hr))
        return hr;
    std::lock_guard guard(state().lock);
    state().cookies.push_back(cookie);
    return S_OK;
}

}  // namespace

void SetChassis(Chassis chassis) {
    std::map<std::u16string, CComPtr<IDispatch>> dropped;
    std::lock_guard guard(state().lock);
    state().chassis = std::move(chassis);
    state().chassis_set = true;
    state().chassis_number.fetch_add(1, std::memory_order_release);
    dropped.swap(state().bound);
    state().remote_modes.clear();
    state().option.reset();
}

Chassis CurrentChassis() {
    std::lock_guard guard(state().lock);
    return Served(state());
}

std::uint64_t ServedChassisNumber() { return state().chassis_number.load(std::memory_order_acquire); }

HRESULT RegisterPlatformClasses() {
    static const quor::com::ClassRegistration kMoniker{.clsid = kMonikerClass,
                                                       .description = "QUOR instrument moniker",
                                                       .prog_id = "QUOR.instrument.1",
                                                       .version_independent_prog_id = "QUOR.instrument"};
    if (HRESULT hr = quor::com::register_classes({&kMoniker, 1}, quor::com::module_path(nullptr)); FAILED(hr)) return hr;
    if (HRESULT hr = RegisterClassObject<Broker>(ModuleBroker::clsid); FAILED(hr)) return hr;
    return RegisterClassObject<InstrumentMoniker>(kMonikerClass);
}

void RevokePlatformClasses() {
    std::vector<DWORD> cookies;
    std::map<std::u16string, CComPtr<IDispatch>> dropped;
    {
        std::lock_guard guard(state().lock);
        cookies.swap(state().cookies);
        dropped.swap(state().bound);
        state().names.clear();
    }
    for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
}

std::vector<LONG> RemoteModesSet() {
    std::lock_guard guard(state().lock);
    return state().remote_modes;
}

bool OptionEnabled() {
    std::lock_guard guard(state().lock);
    return state().option.value_or(Served(state()).option_enabled);
}

void NoteRemoteMode(LONG mode) {
    std::lock_guard guard(state().lock);
    state().remote_modes.push_back(mode);
}

void NoteOption(bool enabled) {
    std::lock_guard guard(state().lock);
    state().option = enabled;
}

std::vector<std::u16string> BoundDisplayNames() {
    std::lock_guard guard(state().lock);
    return state().names;
}

}  // namespace quor::outside::vesk
