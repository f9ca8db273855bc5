// The importing side of calls across processes: one proxy manager per
// object of another process (its identity, holding this process's
// references to it) with one interface proxy per interface asked for,
// whose vtable comes from the interface's table (marshal_table.h).
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/com/bstr.h"
#include "platform/com/proxy_modules.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace quor::com::remoting {

namespace {

// Answered by proxy managers only, so that a proxy is told from an object.
constexpr IID kProxyManagerIid = "{6A0C5E7B-3F21-4C8D-9B1E-52D7A4C0E311}"_guid;

class ProxyManager;

// What a proxy's vtable pointer points into; the entries get it as `this`.
struct InterfaceProxy {
    // Must stay the first field: a caller holds the address of this struct as its interface
    // pointer and finds the vtable pointer there.
    const void* const* vtable;
    ProxyManager* manager;
    const ProxyLayout* layout;
    IID iid;
};

// Holds the one reference count that all interface proxies of the object share. The count starts
// at 0, and proxy_of takes the first reference right after construction.
class ProxyManager final : public IUnknown {
public:
    ProxyManager(std::string endpoint, std::uint64_t oid) : endpoint_(std::move(endpoint)), oid_(oid) {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG Release() override;

    // A reference unless the count already reached zero (the manager is going).
    bool add_ref_if_alive() {
        // Release lets the count reach zero before it takes the table's lock, so proxy_of can
        // still find a manager that is about to be deleted. A plain increment would revive it; the
        // loop retries with the reloaded count and gives up at 0.
        ULONG count = refs_.load();
        while (count != 0)
            if (refs_.compare_exchange_weak(count, count + 1)) return true;
        return false;
    }
    void count_remote_reference() {
        std::lock_guard lock(lock_);
        ++remote_refs_;
    }
    void known_supported(REFIID iid) {
        std::lock_guard lock(lock_);
        supported_.insert(iid);
    }

    const std::string& endpoint() const { return endpoint_; }
    std::uint64_t oid() const { return oid_; }

    std::shared_ptr<Connection> connection(HRESULT* result) { return connection_to(endpoint_, result); }

private:
    ~ProxyManager();
    InterfaceProxy* face(REFIID iid);  // the proxy of an interface the object has, made on first use
    HRESULT remote_query(REFIID iid);

    std::atomic<ULONG> refs_{0};
    const std::string endpoint_;
    const std::uint64_t oid_;
    // Guards remote_refs_, supported_ and faces_. It is not recursive, so remote_query, which
    // locks it through the two small methods above, must be called without it.
    std::mutex lock_;
    // References the owning process counts for us: one for each arrival in proxy_of and one for
    // each successful remote_query.
    ULONG remote_refs_ = 0;
    std::set<GUID> supported_;
    std::map<GUID, std::unique_ptr<InterfaceProxy>> faces_;
};

struct Managers {
    std::mutex lock;
    // The pointers hold no reference; the last Release takes its manager's entry out.
    std::map<std::pair<std::string, std::uint64_t>, ProxyManager*> by_object;
};

Managers& managers() {
    static Managers* const table = new Managers;  // never destroyed: proxies may outlive main
    return *table;
}

ULONG ProxyManager::Release() {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left != 0) return left;
    {
        Managers& table = managers();
        std::lock_guard lock(table.lock);
        auto found = table.by_object.find({endpoint_, oid_});
        // proxy_of may already have put a new manager under this key after seeing our count at
        // zero. That entry belongs to the new one and must stay.
        if (found != table.by_object.end() && found->second == this) table.by_object.erase(found);
    }
    // Runs after the table's lock is released, because the destructor may connect and send, and
    // other threads should not wait for that.
    delete this;
    return 0;
}

// Gives back all remote references in one message. An object that arrived once and was then
// queried remotely for two interfaces has remote_refs_ 3, and a single kRelease carries the 3.
ProxyManager::~ProxyManager() {
    if (remote_refs_ == 0) return;
    HRESULT result = S_OK;
    std::shared_ptr<Connection> link = connection_to(endpoint_, &result);
    if (!link) return;  // the owner is gone, and with it what we held
    wire::Writer out;
    out.u8(kRelease);
    out.u64(oid_);
    out.u32(remote_refs_);
    send_one_way(*link, out.bytes());
}

InterfaceProxy* ProxyManager::face(REFIID iid) {
    std::lock_guard lock(lock_);
    if (auto found = faces_.find(iid); found != faces_.end()) return found->second.get();
    const ProxyLayout* layout = proxy_layout(iid);
    if (!layout) return nullptr;
    // The map owns the proxy through a pointer, so its address stays the same while other
    // interfaces are added, and it lives as long as the manager. Asking twice for one IID gives
    // the same pointer.
    auto made = std::make_unique<InterfaceProxy>(InterfaceProxy{layout->vtable_pointer(), this, layout, iid});
    return faces_.emplace(iid, std::move(made)).first->second.get();
}

// Asks the owner whether the object has the interface. Two threads may ask for the same IID at
// once; each success is counted, so the destructor still returns the right number.
HRESULT ProxyManager::remote_query(REFIID iid) {
    HRESULT result = S_OK;
    std::shared_ptr<Connection> link = connection(&result);
    if (!link) return result;
    Request request(oid_, kOpQuery);
    request.out().guid(iid);
    const HRESULT asked = request.send(*link);
    if (FAILED(asked)) return asked;
    count_remote_reference();
    known_supported(iid);
    return S_OK;
}

HRESULT ProxyManager::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is the manager itself whichever interface proxy was asked, so comparing IUnknown
    // pointers tells whether two proxies stand for the same object.
    if (riid == IID_IUnknown || riid == kProxyManagerIid) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    bool supported = false;
    {
        // The lock covers just the look at the sets. It has to be free again before remote_query,
        // which waits for the other process and takes the lock itself.
        std::lock_guard lock(lock_);
        supported = supported_.contains(riid);
        // Any dual interface's proxy serves as IDispatch.
        if (riid == IID_IDispatch)
            for (const auto& [iid, proxy] : faces_)
                if (proxy->layout->interface->dispatch) {
                    AddRef();
                    *object = proxy.get();
                    return S_OK;
                }
    }
    const bool system = is_system_interface(riid);
    if (!system && !proxy_layout(riid)) return E_NOINTERFACE;  // nothing here could call it
    if (!supported) {
        const HRESULT asked = remote_query(riid);
        if (FAILED(asked)) return asked;
    }
    // System interfaces take their proxy from system_proxy instead of a table, but not before the
    // object is known to support them.
    if (system) return system_proxy(this, riid, object);
    InterfaceProxy* proxy = face(riid);
    if (!proxy) return E_NOINTERFACE;
    // The reference goes to the manager, as the interface proxy has no count of its own.
    AddRef();
    *object = proxy;
    return S_OK;
}

// ---- the slots of IUnknown and IDispatch -------------------------------------------

HRESULT proxy_query(InterfaceProxy* self, REFIID riid, void** object) {
    return self->manager->QueryInterface(riid, object);
}
ULONG proxy_add_ref(InterfaceProxy* self) { return self->manager->AddRef(); }
ULONG proxy_release(InterfaceProxy* self) { return self->manager->Release(); }

// The type information of a dual interface comes from its table here.
ITypeInfo* local_type_info(const InterfaceProxy& self) {
    const auto make = self.layout->interface->type_info;
    return make ? make() : nullptr;
}

// The type information of an interface that this process may not be built
// with: its table's, once the module registered for it is loaded, else its
// library's entry.
CComPtr<ITypeInfo> type_info_of(REFIID iid) {
    const MarshalledInterface* known = find_marshalled_interface(iid);
    if (!known && load_interface_module(iid)) known = find_marshalled_interface(iid);
    if (known && known->type_info) return known->type_info();
    CComPtr<ITypeLib> library;
    CComPtr<ITypeInfo> entry;
    if (SUCCEEDED(detail::containing_type_library(iid, &library.p, nullptr))) library->GetTypeInfoOfGuid(iid, &entry.p);
    return entry;
}

// Where the interface's own table gives none (an object reached as
// IDispatch), the object tells which interface its IDispatch describes.
CComPtr<ITypeInfo> object_type_info(InterfaceProxy& self) {
    if (ITypeInfo* local = local_type_info(self)) return local;
    HRESULT result = S_OK;
    std::shared_ptr<Connection> link = self.manager->connection(&result);
    if (!link) return nullptr;
    Request request(self.manager->oid(), kOpTypeInfo);
    request.out().guid(self.iid);
    if (FAILED(request.send(*link)) || !request.served()) return nullptr;
    wire::Reader& in = request.reader();
    const GUID described = in.guid();
    // An owner that names self.iid again adds nothing, since the table for that interface has just
    // given no type information. That, a malformed reply and leftover bytes all end as null.
    return in.ok() && in.at_end() && described != self.iid ? type_info_of(described) : nullptr;
}

HRESULT proxy_type_info_count(InterfaceProxy* self, UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = object_type_info(*self) ? 1 : 0;
    return S_OK;
}
HRESULT proxy_type_info(InterfaceProxy* self, UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    CComPtr<ITypeInfo> found = index == 0 ? object_type_info(*self) : nullptr;
    // An index other than 0 and an object without type information give the same answer.
    if (!found) return DISP_E_BADINDEX;
    *info = found.Detach();
    return S_OK;
}

HRESULT proxy_names(InterfaceProxy* self, REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    HRESULT result = S_OK;
    std::shared_ptr<Connection> link = self->manager->connection(&result);
    if (!link) return result;
    Request request(self->manager->oid(), kOpNames);
    request.out().guid(self->iid);
    request.out().u32(count);
    request.out().u32(lcid);
    for (UINT i = 0; i < count; ++i) {
        // A null name travels as an empty string, which keeps the number of names equal to the
        // count sent before them.
        const std::u16string_view name = names[i] ? std::u16string_view(names[i]) : std::u16string_view();
        request.out().bstr(name.data(), false, static_cast<UINT>(name.size()));
    }
    const HRESULT found = request.send(*link);
    if (!request.served()) return found;
    wire::Reader& in = request.reader();
    // The ids are read for a failed lookup too, so the caller gets what the owner filled in along
    // with the failure code.
    for (UINT i = 0; i < count; ++i) ids[i] = in.i32();
    return in.ok() ? found : wire::kBadData;
}

// The bytes a VT_BYREF reference of `vt` points at.
std::size_t referenced_size(VARTYPE vt) {
    // An array reference is one pointer wide whatever its elements: VT_ARRAY | VT_I4 gives scalar
    // 0 and so sizeof(void*). The same holds for a type that has no scalar size.
    const std::size_t scalar = (vt & VT_ARRAY) ? 0 : wire::scalar_size(vt);
    return scalar ? scalar : sizeof(void*);
}

// Writes a VT_BYREF argument's new value back where the caller's reference
// points, freeing what was there.
void write_back(VARIANT& argument, VARIANT& value) {
    // Here the whole VARIANT behind the reference is replaced, type included, so no conversion to
    // the old type is needed.
    if (argument.vt == (VT_BYREF | VT_VARIANT)) {
        VariantClear(argument.pvarVal);
        *argument.pvarVal = value;
        value.vt = VT_EMPTY;
        return;
    }
    const VARTYPE vt = argument.vt & ~VT_BYREF;
    // The caller's storage has a fixed type, so a value of another type is converted first. If
    // that fails, the caller keeps its old value and proxy_invoke clears the new one.
    if (value.vt != vt && FAILED(VariantChangeType(&value, &value, 0, vt))) return;
    const std::size_t size = referenced_size(vt);
    // The caller's bytes are dressed up as a VARIANT of the referenced type, so that VariantClear
    // frees a string, array or interface in the way its type needs.
    VARIANT old;
    old.vt = vt;
    std::memcpy(&old.llVal, argument.byref, size);
    VariantClear(&old);
    std::memcpy(argument.byref, &value.llVal, size);
    // The caller's storage owns the contents now; marking the value empty keeps the VariantClear
    // in proxy_invoke from freeing them a second time.
    value.vt = VT_EMPTY;
}

// The fields are read even when the caller passed no EXCEPINFO, since the reader has to move past
// them; the strings are then freed here. Otherwise they pass to the caller, who frees them.
void read_exception(wire::Reader& in, EXCEPINFO* exception) {
    if (in.u8() != 1) return;
    EXCEPINFO got{};
    got.wCode = in.u16();
    in.bstr(&got.bstrSource);
    in.bstr(&got.bstrDescription);
    in.bstr(&got.bstrHelpFile);
    got.dwHelpContext = in.u32();
    got.scode = in.i32();
    if (exception) *exception = got;
    else {
        SysFreeString(got.bstrSource);
        SysFreeString(got.bstrDescription);
        SysFreeString(got.bstrHelpFile);
    }
}

// Sends the arguments in rgvarg order and reads the reply in the order it is laid out: argument
// error index, result if asked for, new values of the VT_BYREF arguments, exception.
HRESULT proxy_invoke(InterfaceProxy* self, DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{};
    DISPPARAMS& given = params ? *params : none;
    if ((given.cArgs && !given.rgvarg) || given.cNamedArgs > given.cArgs ||
        (given.cNamedArgs && !given.rgdispidNamedArgs))
        return E_INVALIDARG;
    // Done before the connection is looked up, so that the caller finds an empty VARIANT if there
    // is none.
    if (result) VariantInit(result);
    HRESULT linked = S_OK;
    std::shared_ptr<Connection> link = self->manager->connection(&linked);
    if (!link) return linked;
    References references(peer_of(*link));
    Request request(self->manager->oid(), kOpInvoke);
    wire::Writer& out = request.out();
    out.guid(self->iid);
    out.i32(id);
    out.u32(lcid);
    out.u16(flags);
    out.u32(given.cArgs);
    for (UINT i = 0; i < given.cArgs; ++i) {
        const VARIANT& argument = given.rgvarg[i];
        // The mark tells the kinds of argument apart: VT_BYREF | VT_VARIANT is sent as 2, VT_BYREF
        // | VT_I4 as 1 and plain VT_I4 as 0.
        out.u8(argument.vt == (VT_BYREF | VT_VARIANT) ? 2 : (argument.vt & VT_BYREF) ? 1 : 0);
        const HRESULT written = wire::write_variant(out, argument, references);
        if (FAILED(written)) {
            // The index is a position in rgvarg, where Invoke's callers place the last argument
            // first.
            if (arg_error) *arg_error = i;
            return written == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : written;
        }
    }
    out.u32(given.cNamedArgs);
    for (UINT i = 0; i < given.cNamedArgs; ++i) out.i32(given.rgdispidNamedArgs[i]);
    out.u8(result ? 1 : 0);
    out.u8(exception ? 1 : 0);
    const HRESULT called = request.send(*link);
    if (!request.served()) return called;
    wire::Reader& in = request.reader();
    const UINT error_at = in.u32();
    if (arg_error) *arg_error = error_at;
    bool read = !result || SUCCEEDED(wire::read_variant(in, result, references));
    // Values come back for the VT_BYREF arguments alone, so skipping the others keeps the reader
    // in step. The first value that cannot be read ends the loop, and the arguments after it keep
    // their old contents.
    for (UINT i = 0; i < given.cArgs && read; ++i) {
        if (!(given.rgvarg[i].vt & VT_BYREF)) continue;
        VARIANT value;
        read = SUCCEEDED(wire::read_variant(in, &value, references));
        if (read) write_back(given.rgvarg[i], value);
        VariantClear(&value);
    }
    if (read) read_exception(in, exception);
    request.finish(*link, references);
    return read && in.ok() ? called : wire::kBadData;
}

// ---- calls through a table's members ---------------------------------------------

// The caller's storage of a parameter seen as a VARIANT (lent, not copied).
VARIANT lend(const ParamInfo& param, void* storage) {
    VARIANT value;
    VariantInit(&value);
    switch (param.vt) {
        case VT_VARIANT:
            return *static_cast<VARIANT*>(storage);
        case VT_SAFEARRAY: {
            SAFEARRAY* array = *static_cast<SAFEARRAY**>(storage);
            VARTYPE element = VT_VARIANT;
            // A null array, or one that does not tell its element type, is described as an array
            // of VARIANT. A null one thus travels as VT_ARRAY | VT_VARIANT with a null parray.
            if (array && FAILED(SafeArrayGetVartype(array, &element))) element = VT_VARIANT;
            value.vt = static_cast<VARTYPE>(VT_ARRAY | element);
            value.parray = array;
            return value;
        }
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            value.vt = param.vt;
            // The string and interface pointers share the union with byref, so one pointer copy
            // serves the three types.
            value.byref = *static_cast<void**>(storage);
            return value;
        default:
            value.vt = param.vt;
            std::memcpy(&value.llVal, storage, wire::scalar_size(param.vt));
            return value;
    }
}

// Moves an arrived value into the caller's storage; an [in, out] one's
// old value is freed first.
void store(const ParamInfo& param, void* storage, VARIANT& value, bool replace) {
    switch (param.vt) {
        case VT_VARIANT:
            if (replace) VariantClear(static_cast<VARIANT*>(storage));
            *static_cast<VARIANT*>(storage) = value;
            break;
        case VT_SAFEARRAY:
            if (replace) SafeArrayDestroy(*static_cast<SAFEARRAY**>(storage));
            *static_cast<SAFEARRAY**>(storage) = value.parray;
            break;
        case VT_BSTR:
            if (replace) SysFreeString(*static_cast<BSTR*>(storage));
            *static_cast<BSTR*>(storage) = value.bstrVal;
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (replace && *static_cast<IUnknown**>(storage)) (*static_cast<IUnknown**>(storage))->Release();
            *static_cast<IUnknown**>(storage) = value.punkVal;
            break;
        default:
            // Scalars own nothing, so there is nothing to free whatever replace says.
            std::memcpy(storage, &value.llVal, wire::scalar_size(param.vt));
            break;
    }
    // Ownership has moved to the caller's storage, and the VARIANT must not free it again.
    value.vt = VT_EMPTY;
}

// A failed call leaves its results empty. A plain [out] value is cleared
// before the call too: what the caller's storage held is not read, and it
// travels as an empty [in, out] value.
void clear_results(std::span<const ParamInfo> params, void* const* arguments) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        // An [in, out] parameter is left alone, as its old value still has to be sent.
        if (params[i].flow != ParamFlow::retval && params[i].flow != ParamFlow::out) continue;
        void* storage = *static_cast<void* const*>(arguments[i]);
        if (params[i].vt == VT_VARIANT) VariantInit(static_cast<VARIANT*>(storage));
        else std::memset(storage, 0, wire::scalar_size(params[i].vt) ? wire::scalar_size(params[i].vt) : sizeof(void*));
    }
}

HRESULT call_member(InterfaceProxy& proxy, const Member& member, void* const* arguments) {
    const auto params = member.params();
    // All pointers are checked before clear_results writes through them, so one null pointer makes
    // the call fail with the other results untouched.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].flow != ParamFlow::in && !*static_cast<void* const*>(arguments[i])) return E_POINTER;
    clear_results(params, arguments);
    HRESULT linked = S_OK;
    std::shared_ptr<Connection> link = proxy.manager->connection(&linked);
    if (!link) return linked;
    References references(peer_of(*link));
    Request request(proxy.manager->oid(), kOpCall);
    request.out().guid(proxy.iid);
    request.out().u16(static_cast<std::uint16_t>(member.slot()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].flow == ParamFlow::retval) continue;
        // An argument is the address of the caller's parameter. For a method taking (LONG a, LONG*
        // b), arguments[0] is the address of a, where the value lies, while arguments[1] is the
        // address of b and must be followed once to reach the storage.
        void* storage = params[i].flow == ParamFlow::in ? arguments[i] : *static_cast<void* const*>(arguments[i]);
        const HRESULT written = write_param(request.out(), params[i], lend(params[i], storage), references);
        if (FAILED(written)) return written;
    }
    const HRESULT called = request.send(*link);
    if (!request.served()) return called;
    wire::Reader& in = request.reader();
    // The reply to a failed call is read for its error information and no values. Results keep the
    // empty state from clear_results, and [in, out] storage keeps what the caller put there.
    if (FAILED(called)) {
        read_error_info(in);
        return called;
    }
    HRESULT read = S_OK;
    for (std::size_t i = 0; i < params.size() && SUCCEEDED(read); ++i) {
        // An in_ref parameter is passed by pointer but does not come back, so reading one here
        // would put the reader out of step.
        if (params[i].flow == ParamFlow::in || params[i].flow == ParamFlow::in_ref) continue;
        VARIANT value;
        read = read_param(in, params[i], &value, references);
        if (SUCCEEDED(read))
            store(params[i], *static_cast<void* const*>(arguments[i]), value, params[i].flow == ParamFlow::in_out);
    }
    request.finish(*link, references);
    if (FAILED(read)) return read;
    // Bytes left over mean that the two sides disagree about the parameters. Returning called
    // rather than S_OK lets a success code such as S_FALSE reach the caller.
    return in.at_end() ? called : wire::kBadData;
}

}  // namespace

// The order is that of the vtable: QueryInterface, AddRef and Release in slots 0 to 2, then the
// IDispatch methods in slots 3 to 6. Earlier contents of the vector are replaced.
void detail_base_proxy_entries(std::vector<void*>& entries, bool dispatch) {
    entries = {reinterpret_cast<void*>(&proxy_query), reinterpret_cast<void*>(&proxy_add_ref),
               reinterpret_cast<void*>(&proxy_release)};
    if (!dispatch) return;
    for (void* entry : {reinterpret_cast<void*>(&proxy_type_info_count), reinterpret_cast<void*>(&proxy_type_info),
                        reinterpret_cast<void*>(&proxy_names), reinterpret_cast<void*>(&proxy_invoke)})
        entries.push_back(entry);
}

// Finds or makes the manager of a remote object, records the remote reference that belongs to this
// arrival, and returns the proxy for iid with a reference for the caller.
HRESULT proxy_of(const std::string& endpoint, std::uint64_t oid, REFIID iid, std::uint8_t kind, void** object,
                 std::uint64_t token) {
    *object = nullptr;
    ProxyManager* manager = nullptr;
    {
        Managers& table = managers();
        std::lock_guard lock(table.lock);
        // An object not yet in the table gets a null slot here, filled below under the same lock,
        // so two threads cannot make two managers for it. A slot whose manager is going is
        // overwritten.
        ProxyManager*& slot = table.by_object[{endpoint, oid}];
        if (!slot || !slot->add_ref_if_alive()) {
            slot = new ProxyManager(endpoint, oid);
            slot->AddRef();
        }
        manager = slot;
    }
    CComPtr<IUnknown> held;
    // Takes over the reference gained above. Each return below then drops it, and the caller's own
    // reference comes from QueryInterface.
    held.Attach(manager);
    if (kind == kRefCounted) {
        // With kRefCounted no request is sent: the reference is already counted and is just
        // recorded. For other kinds the owner is asked first, and the reference is recorded once
        // it has agreed.
        manager->count_remote_reference();
    } else {
        HRESULT linked = S_OK;
        std::shared_ptr<Connection> link = connection_to(endpoint, &linked);
        if (!link) return linked;
        Request request(oid, kOpAddRef);
        request.out().u8(1);
        request.out().u8(kind == kRefAddRefUnpin ? 1 : 0);
        if (kind == kRefAddRefUnpin) request.out().u64(token);
        const HRESULT added = request.send(*link);
        if (FAILED(added)) return added;
        manager->count_remote_reference();
    }
    // Must come before QueryInterface, which would otherwise ask the owner about an interface it
    // has just handed out.
    manager->known_supported(iid);
    return manager->QueryInterface(iid, object);
}

bool proxy_origin(IUnknown* object, std::string* endpoint, std::uint64_t* oid) {
    IUnknown* manager = nullptr;
    if (FAILED(object->QueryInterface(kProxyManagerIid, reinterpret_cast<void**>(&manager))) || !manager)
        return false;
    // The cast is sound because kProxyManagerIid is answered by a ProxyManager with its own
    // address.
    auto* proxy = static_cast<ProxyManager*>(manager);
    *endpoint = proxy->endpoint();
    *oid = proxy->oid();
    // Comes after the endpoint and oid are copied, since this may be the last reference.
    manager->Release();
    return true;
}

}  // namespace quor::com::remoting

namespace quor::com::detail {
void base_proxy_entries(std::vector<void*>& entries, bool dispatch) {
    remoting::detail_base_proxy_entries(entries, dispatch);
}

// Entry point for table methods. The slot indexes the layout's members, where a null entry has no
// member to call; it and a differing argument count give E_UNEXPECTED before anything is sent.
HRESULT proxy_call(void* self, int slot, void* const* arguments, UINT count) {
    auto* proxy = static_cast<remoting::InterfaceProxy*>(self);
    const auto& members = proxy->layout->members;
    if (slot < 0 || static_cast<std::size_t>(slot) >= members.size() || !members[slot]) return E_UNEXPECTED;
    if (members[slot]->params().size() != count) return E_UNEXPECTED;
    return remoting::call_member(*proxy, *members[slot], arguments);
}
}  // namespace quor::com::detail

// ---- marshalled data in streams and bytes -------------------------------------------

namespace quor::com {

namespace {
constexpr std::uint32_t kDataMark = 0x4D524F51;  // "QORM"
}

HRESULT marshal_to_bytes(IUnknown* object, REFIID riid, DWORD flags, std::vector<std::uint8_t>& bytes) {
    if (!object) return E_INVALIDARG;
    // MSHLFLAGS_TABLEWEAK and other flags are refused.
    if (flags != MSHLFLAGS_NORMAL && flags != MSHLFLAGS_TABLESTRONG) return E_INVALIDARG;
    wire::Writer out;
    out.u32(kDataMark);
    remoting::References references(0, flags);
    const HRESULT written = references.write(out, object, riid);
    if (FAILED(written)) return written;
    // Assigned on success alone, so a failed call leaves the caller's vector as it was.
    bytes = std::move(out.bytes());
    return S_OK;
}

HRESULT unmarshal_from_bytes(const std::vector<std::uint8_t>& bytes, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    wire::Reader in(bytes);
    if (in.u32() != kDataMark) return wire::kBadData;
    remoting::References references(0);
    IUnknown* got = nullptr;
    const HRESULT read = references.read(in, riid, &got);
    if (FAILED(read)) return read;
    // A null reference can be read without error, but here it counts as a failure, so success
    // means a non-null pointer.
    if (!got) return E_NOINTERFACE;
    *object = got;
    return S_OK;
}

// Undoes a marshal that nobody will unmarshal. It reads the fields itself instead of through
// References, so no proxy is made just to be released.
HRESULT release_marshal_bytes(const std::vector<std::uint8_t>& bytes) {
    wire::Reader in(bytes);
    if (in.u32() != kDataMark) return wire::kBadData;
    const std::uint8_t kind = in.u8();
    std::string endpoint;
    in.text(&endpoint, remoting::kMaxEndpoint);
    const std::uint64_t oid = in.u64();
    // The IID is not needed, but it must be read to reach the token behind it.
    in.guid();
    // Other kinds carry no token here and leave nothing to unpin, so well-formed data is enough
    // for S_OK.
    if (kind != remoting::kRefAddRef && kind != remoting::kRefAddRefUnpin) return in.ok() ? S_OK : wire::kBadData;
    const std::uint64_t token = in.u64();
    if (!in.ok()) return wire::kBadData;
    // An object of this process is unpinned directly, without a connection to ourselves.
    if (remoting::is_own_endpoint(endpoint)) return remoting::unpin(oid, token) ? S_OK : RPC_E_DISCONNECTED;
    if (!remoting::valid_endpoint(endpoint)) return wire::kBadData;
    HRESULT linked = S_OK;
    std::shared_ptr<remoting::Connection> link = remoting::connection_to(endpoint, &linked);
    if (!link) return linked;
    remoting::Request request(oid, remoting::kOpAddRef);
    // The first byte is 0 where proxy_of sends 1, because no reference is wanted here; the second
    // asks for the unpin that the token names.
    request.out().u8(0);
    request.out().u8(1);
    request.out().u64(token);
    return request.send(*link);
}

}  // namespace quor::com

namespace {

// The stream's bytes from its position on, up to the largest message.
HRESULT read_stream(IStream* stream, std::vector<std::uint8_t>& bytes) {
    // These four bytes are the length that write_stream puts in front, lowest byte first: 40 01 00
    // 00 in hex gives 0x140, or 320. The mark is part of the data and is checked later by the
    // functions that take bytes.
    std::uint8_t header[4];
    ULONG got = 0;
    if (FAILED(stream->Read(header, 4, &got)) || got != 4) return STG_E_READFAULT;
    // The length of the data follows its mark.
    const ULONG size = header[0] | header[1] << 8 | header[2] << 16 | static_cast<ULONG>(header[3]) << 24;
    // Checked before the resize, so that a wrong length does not lead to a huge allocation.
    if (size > quor::com::remoting::kMaxEndpoint * 2 + 64) return quor::com::wire::kBadData;
    bytes.resize(size);
    if (FAILED(stream->Read(bytes.data(), size, &got)) || got != size) return STG_E_READFAULT;
    return S_OK;
}

// Length and data are joined in one buffer and go out in a single Write. The length does not count
// its own four bytes, which is what read_stream expects.
HRESULT write_stream(IStream* stream, const std::vector<std::uint8_t>& bytes) {
    quor::com::wire::Writer out;
    out.u32(static_cast<std::uint32_t>(bytes.size()));
    out.raw(bytes.data(), bytes.size());
    ULONG written = 0;
    return stream->Write(out.bytes().data(), static_cast<ULONG>(out.size()), &written);
}

}  // namespace

// The destination context and its pointer are not used. The stream is written after marshalling
// has succeeded, so a failure there leaves it untouched.
HRESULT CoMarshalInterface(IStream* stream, REFIID riid, IUnknown* object, DWORD, void*, DWORD flags) {
    if (!stream || !object) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes;
    const HRESULT made = quor::com::marshal_to_bytes(object, riid, flags, bytes);
    return FAILED(made) ? made : write_stream(stream, bytes);
}

HRESULT CoUnmarshalInterface(IStream* stream, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!stream) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes;
    const HRESULT read = read_stream(stream, bytes);
    return FAILED(read) ? read : quor::com::unmarshal_from_bytes(bytes, riid, object);
}

// Reads the data from the stream's current position, so the caller must first seek back to where
// CoMarshalInterface began writing.
HRESULT CoReleaseMarshalData(IStream* stream) {
    if (!stream) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes;
    const HRESULT read = read_stream(stream, bytes);
    return FAILED(read) ? read : quor::com::release_marshal_bytes(bytes);
}
