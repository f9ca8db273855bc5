// The sample in-process server: a counter with events and an enumeration of
// its history, and a moniker that binds names to running counters.
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/coclass.h"
#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/moniker.h"
#include "platform/com/registrar.h"
#include "platform/com/task_memory.h"
#include "platform/com/tests/sample_server/sample_interfaces.h"

using namespace quor::com;
using namespace quor::sample;

// The table is a function-local static, built on the first call and shared afterwards, so
// kTypeLibrary can hold its address. kValue is entered twice, once for the getter and once for the
// setter, which lets one DISPID serve both directions of the property.
template <>
const DispatchTable& quor::com::dispatch_table<ISampleCounter>() {
    static const DispatchTable table{
        prop_get(kValue, "Value", &ISampleCounter::get_Value).help("The value counted so far.", "value"),
        prop_put(kValue, "Value", &ISampleCounter::put_Value).help("The value counted so far.", "value"),
        method(kAdd, "Add", &ISampleCounter::Add).help("Adds an amount and answers the new value.", "amount, total"),
        prop_get(DISPID_NEWENUM, "_NewEnum", &ISampleCounter::get__NewEnum).help("Every value taken, oldest first.",
                                                                                 "values"),
    };
    return table;
}

// The event interface has no C++ methods, so its entry carries an argument type instead of a
// member pointer. That LONG has to stay in step with the value change_to passes to fire().
template <>
const DispatchTable& quor::com::dispatch_table<_ISampleCounterEvents>() {
    static const DispatchTable table{
        event<LONG>(kValueChanged, "ValueChanged").help("The counter took a new value.", "value")};
    return table;
}

namespace {

// The starting 0 is not part of the history: a fresh counter enumerates nothing, and after
// put_Value(5) and Add(2) the history is 5, 7. Every change goes through change_to, which keeps
// value, history and event together.
class SampleCounter : public ComObject<SampleCounter, ISampleCounter, ISupportErrorInfo,
                                       ProvideClassInfo<SampleCounter>, ConnectionPoints<_ISampleCounterEvents>> {
public:
    static constexpr CLSID clsid = kCounterClass;
    using coclass = Coclass<Implements<ISampleCounter, IMPLTYPEFLAG_FDEFAULT>,
                            Implements<_ISampleCounterEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>>;

    HRESULT get_Value(LONG* value) override {
        if (!value) return E_POINTER;
        std::lock_guard lock(lock_);
        *value = value_;
        return S_OK;
    }
    // The new value is not compared with the old one, so putting 5 twice records two entries and
    // fires two events.
    HRESULT put_Value(LONG value) override {
        change_to(value);
        return S_OK;
    }
    HRESULT Add(LONG amount, LONG* total) override {
        if (!total) return E_POINTER;
        LONG result = 0;
        {
            std::lock_guard lock(lock_);
            // The builtin reports whether the exact sum fits a LONG, without the undefined
            // behaviour of a signed overflow. With value_ at 2147483647 and an amount of 1 it does
            // not fit, and Add leaves before the value, the history or *total is touched and
            // before an event fires.
            if (__builtin_add_overflow(value_, amount, &result))
                return set_error_info(ISampleCounter::iid, u"Quor.SampleCounter", u"The counter would overflow",
                                      DISP_E_OVERFLOW);
        }
        change_to(result);
        *total = result;
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** values) override {
        if (!values) return E_POINTER;
        *values = nullptr;
        CComPtr<IEnumVARIANT> enumerator;
        std::vector<LONG> history;
        {
            // The enumerator is built from a copy taken under the lock. A change on another thread
            // can't move the vector while it is being read, and values taken later don't show up
            // in this enumeration.
            std::lock_guard lock(lock_);
            history = history_;
        }
        const HRESULT made = CreateEnumerator(history, &enumerator);
        // The query gives the caller a reference of its own; the local one is dropped on return.
        return FAILED(made) ? made : enumerator.QueryInterface(values);
    }

private:
    // Events are fired outside the lock, so a sink may call back in.
    void change_to(LONG value) {
        {
            std::lock_guard lock(lock_);
            value_ = value;
            history_.push_back(value);
        }
        connection_point<_ISampleCounterEvents>().fire(kValueChanged, value);
    }

    // Guards value_ and history_. It is not recursive, so change_to must not be called by code
    // that already holds it.
    std::mutex lock_;
    LONG value_ = 0;
    std::vector<LONG> history_;
};

// "Quor.SampleMoniker:<name>". Its state, the name, persists as a 32-bit
// count of UTF-16 units and the units, little-endian.
class SampleMoniker : public ComObject<SampleMoniker, MonikerBase, IParseDisplayName> {
public:
    static constexpr CLSID clsid = kMonikerClass;

    // Makes a nameless moniker, which Load can fill or which can serve just to parse:
    // ParseDisplayName creates a second moniker and leaves this one's name alone.
    SampleMoniker() = default;
    explicit SampleMoniker(std::u16string name) : name_(std::move(name)) {}

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = clsid;
        return S_OK;
    }
    // name_ is replaced only after the whole state has been read, so a failed Load keeps the old
    // name, though the stream may have moved on.
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        BYTE count_bytes[4];
        ULONG read = 0;
        // A stream may succeed with fewer bytes than asked for, so the count is checked besides
        // the result.
        if (FAILED(stream->Read(count_bytes, 4, &read)) || read != 4) return STG_E_READFAULT;
        // Shifting makes the result independent of the machine's byte order: 03 00 00 00 gives 3.
        // The top byte is widened to DWORD first, because 0x80 or more shifted by 24 does not fit
        // an int.
        const DWORD count = count_bytes[0] | count_bytes[1] << 8 | count_bytes[2] << 16 | DWORD(count_bytes[3]) << 24;
        // Checked before anything is allocated, so a damaged count can't ask for more than 2048
        // bytes or make count * 2 wrap.
        if (count > kMaxNameUnits) return STG_E_INVALIDHEADER;
        std::vector<BYTE> units(count * 2);
        // An empty name has no units to read, and the data() of an empty vector may be null, so
        // the second read is skipped.
        if (count && (FAILED(stream->Read(units.data(), count * 2, &read)) || read != count * 2))
            return STG_E_READFAULT;
        std::u16string name(count, u'\0');
        for (DWORD i = 0; i < count; ++i) name[i] = static_cast<char16_t>(units[2 * i] | units[2 * i + 1] << 8);
        // Taken only for the replacement, so no stream call runs under the lock.
        std::lock_guard lock(lock_);
        name_ = std::move(name);
        return S_OK;
    }
    // Writes the layout that Load reads: the name "Q7" becomes 02 00 00 00 51 00 37 00. The
    // clear-dirty flag is ignored.
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_POINTER;
        const std::u16string name = current_name();
        std::vector<BYTE> bytes;
        const DWORD count = static_cast<DWORD>(name.size());
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(count >> (8 * i)));
        for (char16_t c : name) bytes.push_back(static_cast<BYTE>(c)), bytes.push_back(static_cast<BYTE>(c >> 8));
        return stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // The exact size that Save writes, not just an upper limit: 8 bytes for a name of two
        // units.
        size->QuadPart = 4 + 2 * current_name().size();
        return S_OK;
    }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (!name) return E_POINTER;
        // Builds the text that ParseDisplayName accepts. The copy includes the terminating null
        // and belongs to the caller, who frees it with CoTaskMemFree.
        const std::u16string text = std::u16string(kMonikerProgId) + u":" + current_name();
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (!*name) return E_OUTOFMEMORY;
        std::memcpy(*name, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }
    // IMoniker's parse, with no moniker to the left: the same as the class's.
    HRESULT ParseDisplayName(IBindCtx* context, IMoniker*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        return ParseDisplayName(context, name, eaten, out);
    }
    // The prefix is matched case-sensitively and the whole text is consumed:
    // "Quor.SampleMoniker:a" sets *eaten to 20. On a syntax error *eaten stays 0 and *out null.
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        if (!eaten || !out) return E_POINTER;
        *eaten = 0;
        *out = nullptr;
        // A std::u16string can't be built from a null pointer, so this must come before the next
        // line.
        if (!name) return E_INVALIDARG;
        const std::u16string text(name);
        const std::u16string prefix = std::u16string(kMonikerProgId) + u":";
        // The first test refuses a bare prefix with no name after it and also keeps the later
        // subtraction from wrapping below zero. The upper limit is the one Load applies, so a
        // parsed name can be saved and loaded again.
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
            text.size() - prefix.size() > kMaxNameUnits)
            return MK_E_SYNTAX;
        *eaten = static_cast<ULONG>(text.size());
        return SampleMoniker::CreateInstance(IMoniker::iid, reinterpret_cast<void**>(out), text.substr(prefix.size()));
    }
    // The counter running under this name, or a new one registered there;
    // the table keeps it alive.
    HRESULT BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!context) return E_INVALIDARG;
        CComPtr<IRunningObjectTable> table;
        if (HRESULT got = context->GetRunningObjectTable(&table); FAILED(got)) return got;
        CComPtr<IUnknown> running;
        // Compares with S_OK rather than using SUCCEEDED, since the table answers a missing entry
        // with S_FALSE, which is a success code.
        if (table->GetObject(this, &running) == S_OK) return running->QueryInterface(riid, object);
        CComPtr<SampleCounter> counter;
        if (HRESULT made = SampleCounter::CreateInstance(&counter); FAILED(made)) return made;
        DWORD cookie = 0;
        // The flag makes the table hold a strong reference. Without it the counter would live only
        // as long as its clients' references, and its name would not keep its value between binds.
        if (HRESULT registered = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, counter->GetUnknown(), this, &cookie);
            FAILED(registered))
            return registered;
        // The bind context now holds a reference too, until its bound objects are released.
        context->RegisterObjectBound(counter->GetUnknown());
        return counter->QueryInterface(riid, object);
    }

private:
    // Counted in UTF-16 units without the terminator, and shared by Load and ParseDisplayName.
    static constexpr DWORD kMaxNameUnits = 1024;

    // Returns a copy, so callers write to streams or allocate with the lock already released. They
    // must not hold lock_ when calling.
    std::u16string current_name() {
        std::lock_guard lock(lock_);
        return name_;
    }

    std::mutex lock_;
    std::u16string name_;
};

// The coclass entry for SampleCounter repeats what SampleCounter::coclass declares, a default
// interface and a default source of events, so a change to one belongs in the other as well.
const TypeLibrary kTypeLibrary{
    .libid = kLibrary,
    .major = 1,
    .minor = 0,
    .name = "QuorSampleLib",
    .help_string = "QUOR Sample 1.0 Type Library",
    .enumerations = {{.name = "ESampleMode",
                      .guid = kModeEnum,
                      .values = {{"smIdle", 0}, {"smCounting", 1}, {"smStopped", 2}},
                      .help_string = "How a counter counts."}},
    .aliases = {{.name = "SampleMode", .type = VT_USERDEFINED, .referenced = "ESampleMode"}},
    .interfaces = {{.iid = ISampleCounter::iid,
                    .name = "ISampleCounter",
                    .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                    .dispatch = &dispatch_table<ISampleCounter>(),
                    .help_string = "A counter that keeps its history."},
                   {.iid = _ISampleCounterEvents::iid,
                    .name = "_ISampleCounterEvents",
                    .kind = TKIND_DISPATCH,
                    .dispatch = &dispatch_table<_ISampleCounterEvents>(),
                    .help_string = "What a counter tells its sinks."}},
    .coclasses = {{.clsid = kCounterClass,
                   .name = "SampleCounter",
                   .interfaces = {{ISampleCounter::iid, IMPLTYPEFLAG_FDEFAULT},
                                  {_ISampleCounterEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}},
                   .help_string = "QUOR SampleCounter Class"},
                  {.clsid = kMonikerClass, .name = "SampleMoniker", .interfaces = {{IMoniker::iid, IMPLTYPEFLAG_FDEFAULT}}}},
};
// Has to follow kTypeLibrary: objects of one source file are initialized in the order they are
// defined.
const TypeLibraryAnnouncement kAnnounced{kTypeLibrary};

// A class listed here also needs its place in DllGetClassObject, or it would be registered but not
// served.
const ClassRegistration kClasses[] = {
    {.clsid = kCounterClass,
     .description = "QUOR SampleCounter Class",
     .prog_id = "Quor.SampleCounter.1",
     .version_independent_prog_id = "Quor.SampleCounter",
     .programmable = true,
     .threading_model = ThreadingModel::both,
     .type_library = kLibrary},
    {.clsid = kMonikerClass,
     .description = "QUOR SampleMoniker Class",
     .prog_id = "Quor.SampleMoniker.1",
     .version_independent_prog_id = "Quor.SampleMoniker",
     .threading_model = ThreadingModel::both,
     .type_library = kLibrary},
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObjectOf<SampleCounter, SampleMoniker>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
// Registration and unregistration take the same class list and type library, so an addition to
// either is covered by both.
extern "C" HRESULT DllRegisterServer() { return register_server(kClasses, &kTypeLibrary); }
extern "C" HRESULT DllUnregisterServer() { return unregister_server(kClasses, &kTypeLibrary); }
