// The exporting side of calls across processes: the objects this process
// exports, the references other processes hold on them, and the serving of
// their requests through the interfaces' tables.
#include <sys/random.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/variant.h"

namespace quor::com::remoting {

namespace {

constexpr UINT kMaxInvokeArguments = 64;

struct Export {
    std::uint64_t oid = 0;
    CComPtr<IUnknown> identity;
    std::map<GUID, CComPtr<IUnknown>> faces;  // the interfaces asked for, as the object gave them
    std::map<DWORD, ULONG> references;         // by holding process
    // One token per marshalled data not yet redeemed or released. The
    // token travels in the data only, so that a pin is dropped by whoever
    // holds the data, and once.
    std::set<std::uint64_t> pins;
    std::shared_ptr<Apartment> apartment;  // where its calls are served; null: any worker

    bool held() const { return !pins.empty() || !references.empty(); }
};

struct Exports {
    std::mutex lock;
    std::uint64_t last_oid = 0;
    std::map<std::uint64_t, std::shared_ptr<Export>> by_oid;
    std::map<IUnknown*, std::uint64_t> by_identity;
};

Exports& exports() {
    static Exports* const table = new Exports;  // never destroyed: served calls may outlive main
    return *table;
}

std::shared_ptr<Export> find_export(std::uint64_t oid) {
    Exports& table = exports();
    std::lock_guard lock(table.lock);
    auto found = table.by_oid.find(oid);
    return found == table.by_oid.end() ? nullptr : found->second;
}

struct Gate {
    std::mutex lock;
    std::condition_variable idle;
    int held = 0;
    bool closed = false;
};

Gate& gate() {
    static Gate* const state = new Gate;  // never destroyed: workers outlive main
    return *state;
}

// An export whose last reference would go after the stop: kept, never released.
void keep_to_the_end(std::shared_ptr<Export> target) {
    static std::mutex& lock = *new std::mutex;
    static auto& kept = *new std::vector<std::shared_ptr<Export>>;
    std::lock_guard guard(lock);
    kept.push_back(std::move(target));
}

bool held_by(const Export& target, DWORD peer) {
    std::lock_guard lock(exports().lock);
    return target.references.contains(peer);
}

// A token nobody can guess from the tokens and object ids seen before; 0 is none.
std::uint64_t new_pin_token(const Export& target) {
    std::uint64_t token = 0;
    while (token == 0 || target.pins.contains(token))
        if (::getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) token = 0;
    return token;
}

// Removes an export that nobody holds; the caller releases it unlocked.
std::shared_ptr<Export> drop_if_unheld(Exports& table, std::map<std::uint64_t, std::shared_ptr<Export>>::iterator it) {
    if (it->second->held()) return nullptr;
    std::shared_ptr<Export> dropped = it->second;
    table.by_identity.erase(dropped->identity.p);
    table.by_oid.erase(it);
    return dropped;
}

// ---- values of a call ---------------------------------------------------------------

// VARIANTs that the stub owns for one call, cleared at its end.
struct Values {
    std::vector<VARIANT> items;
    explicit Values(std::size_t count) : items(count) {
        for (VARIANT& item : items) VariantInit(&item);
    }
    ~Values() {
        for (VARIANT& item : items) VariantClear(&item);
    }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;
};

WORD invoke_flags(MemberKind kind) { return static_cast<WORD>(kind); }

bool is_put(MemberKind kind) { return kind == MemberKind::put || kind == MemberKind::putref; }

// A vtable call: the arguments become the DISPPARAMS of the member's table,
// which calls the member; [in, out] values are lent by reference.
HRESULT serve_call(Export& target, wire::Reader& in, wire::Writer& out, References& references) {
    const GUID iid = in.guid();
    const int slot = in.u16();
    if (!in.ok()) return wire::kBadData;
    const ProxyLayout* layout = proxy_layout(iid);
    if (!layout || slot < 0 || static_cast<std::size_t>(slot) >= layout->members.size() || !layout->members[slot])
        return wire::kBadData;
    CComPtr<IUnknown> face;
    {
        std::lock_guard lock(exports().lock);
        auto found = target.faces.find(iid);
        if (found == target.faces.end()) return E_NOINTERFACE;
        face = found->second;
    }
    const Member& member = *layout->members[slot];
    const auto params = member.params();
    Values values(params.size() + 1);  // the last one takes the result
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].flow == ParamFlow::retval) continue;
        const HRESULT read = read_param(in, params[i], &values.items[i], references);
        if (FAILED(read)) return read;
    }
    if (!in.at_end()) return wire::kBadData;

    const UINT count = member.argument_count();
    std::vector<VARIANT> arguments(count);
    for (UINT i = 0; i < count; ++i) {
        VARIANT& argument = arguments[count - 1 - i];
        if (params[i].flow == ParamFlow::in) {
            argument = values.items[i];
        } else {
            argument.vt = VT_BYREF | VT_VARIANT;
            argument.pvarVal = &values.items[i];
        }
    }
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS dispparams{arguments.data(), is_put(member.kind()) ? &put_id : nullptr, count,
                          is_put(member.kind()) ? 1u : 0u};
    VARIANT& result = values.items.back();
    UINT arg_error = 0;
    const HRESULT called = layout->tables[slot]->Invoke(face.p, member.id(), invoke_flags(member.kind()), &dispparams,
                                                        member.has_retval() ? &result : nullptr, nullptr,
                                                        &arg_error);
    begin_answer(out, called);
    if (FAILED(called)) {
        write_error_info(out);
        return S_OK;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].flow == ParamFlow::in || params[i].flow == ParamFlow::in_ref) continue;
        const VARIANT& value = params[i].flow == ParamFlow::retval ? result : values.items[i];
        const HRESULT written = write_param(out, params[i], value, references);
        if (FAILED(written)) return written;
    }
    return S_OK;
}

// How a VT_BYREF argument of Invoke was passed: by its own type, or as a
// VARIANT the callee may change the type of.
enum : std::uint8_t { kByValue = 0, kByTypedReference = 1, kByVariantReference = 2 };

// The IDispatch that a proxy of `iid` calls: a dual interface's own
// pointer, which serves that interface's members (an object need not
// answer IDispatch itself, and each dual interface may have a table of its
// own); the object's IDispatch for a proxy of IDispatch.
HRESULT dispatch_of(Export& target, REFIID iid, CComPtr<IDispatch>& dispatch) {
    if (iid == IID_IDispatch)
        return target.identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    const ProxyLayout* layout = proxy_layout(iid);
    if (!layout || !layout->interface->dispatch) return E_NOINTERFACE;
    std::lock_guard lock(exports().lock);
    auto found = target.faces.find(iid);
    if (found == target.faces.end()) return E_NOINTERFACE;
    // A dual interface begins with the slots of IDispatch: its pointer is one.
    dispatch = reinterpret_cast<IDispatch*>(found->second.p);
    return S_OK;
}

HRESULT serve_invoke(Export& target, wire::Reader& in, wire::Writer& out, References& references) {
    const IID iid = in.guid();
    const DISPID id = in.i32();
    const LCID lcid = in.u32();
    const WORD flags = in.u16();
    const UINT count = in.u32();
    if (!in.ok() || count > kMaxInvokeArguments) return wire::kBadData;
    Values values(count + 1);
    std::vector<std::uint8_t> passing(count);
    std::vector<VARIANT> arguments(count);
    for (UINT i = 0; i < count; ++i) {
        passing[i] = in.u8();
        if (!in.ok() || passing[i] > kByVariantReference) return wire::kBadData;
        const HRESULT read = wire::read_variant(in, &values.items[i], references);
        if (FAILED(read)) return read;
        VARIANT& argument = arguments[i];
        if (passing[i] == kByValue) {
            argument = values.items[i];
        } else if (passing[i] == kByVariantReference) {
            argument.vt = VT_BYREF | VT_VARIANT;
            argument.pvarVal = &values.items[i];
        } else {
            if (values.items[i].vt == VT_EMPTY || values.items[i].vt == VT_NULL) return wire::kBadData;
            argument.vt = static_cast<VARTYPE>(VT_BYREF | values.items[i].vt);
            argument.byref = &values.items[i].llVal;
        }
    }
    const UINT named = in.u32();
    if (!in.ok() || named > count) return wire::kBadData;
    std::vector<DISPID> named_ids(named);
    for (DISPID& named_id : named_ids) named_id = in.i32();
    const bool want_result = in.u8() != 0;
    const bool want_exception = in.u8() != 0;
    if (!in.at_end()) return wire::kBadData;

    CComPtr<IDispatch> dispatch;
    if (FAILED(dispatch_of(target, iid, dispatch))) return E_NOINTERFACE;
    DISPPARAMS dispparams{arguments.data(), named_ids.data(), count, named};
    EXCEPINFO exception{};
    UINT arg_error = 0;
    VARIANT& result = values.items.back();
    const HRESULT called = dispatch->Invoke(id, IID_NULL, lcid, flags, &dispparams, want_result ? &result : nullptr,
                                            want_exception ? &exception : nullptr, &arg_error);
    begin_answer(out, called);
    out.u32(arg_error);
    HRESULT written = want_result ? wire::write_variant(out, result, references) : S_OK;
    for (UINT i = 0; i < count && SUCCEEDED(written); ++i)
        if (passing[i] != kByValue) written = wire::write_variant(out, values.items[i], references);
    const bool excepted = called == DISP_E_EXCEPTION && want_exception;
    out.u8(excepted ? 1 : 0);
    if (excepted) {
        out.u16(exception.wCode);
        out.bstr(exception.bstrSource);
        out.bstr(exception.bstrDescription);
        out.bstr(exception.bstrHelpFile);
        out.u32(exception.dwHelpContext);
        out.i32(exception.scode);
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return written;
}

HRESULT serve_names(Export& target, wire::Reader& in, wire::Writer& out) {
    const IID iid = in.guid();
    const UINT count = in.u32();
    const LCID lcid = in.u32();
    if (!in.ok() || count == 0 || count > kMaxInvokeArguments) return wire::kBadData;
    Values names(count);
    std::vector<LPOLESTR> pointers(count);
    for (UINT i = 0; i < count; ++i) {
        if (!in.bstr(&names.items[i].bstrVal)) return wire::kBadData;
        names.items[i].vt = VT_BSTR;
        pointers[i] = names.items[i].bstrVal;
    }
    CComPtr<IDispatch> dispatch;
    if (FAILED(dispatch_of(target, iid, dispatch))) return E_NOINTERFACE;
    std::vector<DISPID> ids(count, DISPID_UNKNOWN);
    const HRESULT found = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, lcid, ids.data());
    begin_answer(out, found);
    for (DISPID id : ids) out.i32(id);
    return S_OK;
}

// Which interface the type information of the object's IDispatch describes,
// so that a caller that reached the object as IDispatch reads it from the
// interface's own library.
HRESULT serve_type_info(Export& target, wire::Reader& in, wire::Writer& out) {
    const IID iid = in.guid();
    if (!in.ok() || !in.at_end()) return wire::kBadData;
    CComPtr<IDispatch> dispatch;
    if (FAILED(dispatch_of(target, iid, dispatch))) return E_NOINTERFACE;
    CComPtr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    HRESULT found = dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info.p);
    if (SUCCEEDED(found) && !info) found = E_FAIL;
    if (SUCCEEDED(found)) found = info->GetTypeAttr(&attr);
    begin_answer(out, found);
    if (FAILED(found)) return S_OK;
    out.guid(attr->guid);
    info->ReleaseTypeAttr(attr);
    return S_OK;
}

// QueryInterface from another process: the interface is added to the
// object's export with a reference for the asker.
HRESULT serve_query(Export& target, wire::Reader& in, wire::Writer& out, DWORD peer) {
    const GUID iid = in.guid();
    if (!in.at_end()) return wire::kBadData;
    CComPtr<IUnknown> face;
    HRESULT asked = target.identity->QueryInterface(iid, reinterpret_cast<void**>(&face));
    if (SUCCEEDED(asked)) {
        std::uint64_t oid = 0;
        asked = export_object(face, iid, peer, nullptr, &oid);
    }
    begin_answer(out, asked);
    return S_OK;
}

// A reference taken, a pin of marshalled data dropped, or both (the data
// redeemed). The pin is named by the data's token: a peer drops only a pin
// whose data it holds, and data that is spent takes no reference.
HRESULT serve_add_ref(Export& target, wire::Reader& in, wire::Writer& out, DWORD peer) {
    const std::uint8_t add = in.u8();
    const std::uint8_t drop_pin = in.u8();
    const std::uint64_t token = drop_pin ? in.u64() : 0;
    if (!in.at_end() || add > 1 || drop_pin > 1 || (!add && !drop_pin)) return wire::kBadData;
    std::shared_ptr<Export> dropped;  // released unlocked
    HRESULT result = S_OK;
    {
        Exports& table = exports();
        std::lock_guard lock(table.lock);
        if (drop_pin && target.pins.erase(token) == 0) result = RPC_E_DISCONNECTED;
        else if (add) ++target.references[peer];
        if (auto it = table.by_oid.find(target.oid); it != table.by_oid.end() && it->second.get() == &target)
            dropped = drop_if_unheld(table, it);
    }
    begin_answer(out, result);
    return S_OK;
}

// A class object's CreateInstance for another process.
HRESULT serve_create(Export& target, wire::Reader& in, wire::Writer& out, References& references) {
    const GUID iid = in.guid();
    if (!in.at_end()) return wire::kBadData;
    CComPtr<IClassFactory> factory;
    HRESULT created = target.identity->QueryInterface(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    CComPtr<IUnknown> object;
    if (SUCCEEDED(created)) created = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
    wire::Writer made;
    if (SUCCEEDED(created)) created = references.write(made, object, iid);
    begin_answer(out, created);
    if (SUCCEEDED(created)) out.raw(made.bytes().data(), made.size());
    else write_error_info(out);
    return S_OK;
}

// ---- locks on class objects -----------------------------------------------------------

// What each process has locked through IClassFactory::LockServer, so that
// the locks of a process that is gone are let go with its references. The
// class objects are called under the lock, so that a lock taken and the
// locks of its process let go never pass each other.
constexpr ULONG kMaxLocksPerProcess = 1u << 16;

struct HeldLock {
    CComPtr<IClassFactory> factory;
    ULONG count = 0;
};

struct ServerLocks {
    std::mutex lock;
    std::map<std::pair<DWORD, IClassFactory*>, HeldLock> held;  // by process, then class object
};

ServerLocks& server_locks() {
    static ServerLocks* const locks = new ServerLocks;  // never destroyed, as the exports
    return *locks;
}

HRESULT lock_for(DWORD peer, IClassFactory* factory) {
    ServerLocks& locks = server_locks();
    std::lock_guard guard(locks.lock);
    // A process that is gone already was forgotten: it would hold this for ever.
    if (!peer_linked(peer)) return RPC_E_DISCONNECTED;
    const auto it = locks.held.try_emplace({peer, factory}).first;
    HeldLock& held = it->second;
    const HRESULT locked = held.count >= kMaxLocksPerProcess ? E_OUTOFMEMORY : factory->LockServer(TRUE);
    if (SUCCEEDED(locked)) {
        held.factory = factory;
        ++held.count;
    } else if (held.count == 0) {
        locks.held.erase(it);
    }
    return locked;
}

// An UnLock without a lock of the same process is refused, so that one
// process cannot let go of another's locks.
HRESULT unlock_for(DWORD peer, IClassFactory* factory) {
    HeldLock dropped;  // released outside the lock
    ServerLocks& locks = server_locks();
    std::lock_guard guard(locks.lock);
    auto found = locks.held.find({peer, factory});
    if (found == locks.held.end()) return E_UNEXPECTED;
    const HRESULT unlocked = factory->LockServer(FALSE);
    if (FAILED(unlocked)) return unlocked;
    if (--found->second.count == 0) {
        dropped = std::move(found->second);
        locks.held.erase(found);
    }
    return unlocked;
}

void unlock_all_of(DWORD peer) {
    std::vector<HeldLock> dropped;
    ServerLocks& locks = server_locks();
    std::lock_guard guard(locks.lock);
    auto it = locks.held.lower_bound({peer, nullptr});
    while (it != locks.held.end() && it->first.first == peer) {
        for (ULONG i = 0; i < it->second.count; ++i) it->second.factory->LockServer(FALSE);
        dropped.push_back(std::move(it->second));
        it = locks.held.erase(it);
    }
}

HRESULT serve_lock_server(Export& target, wire::Reader& in, wire::Writer& out, DWORD peer) {
    const std::uint8_t lock = in.u8();
    if (!in.at_end() || lock > 1) return wire::kBadData;
    CComPtr<IClassFactory> factory;
    HRESULT result = target.identity->QueryInterface(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result)) result = lock ? lock_for(peer, factory) : unlock_for(peer, factory);
    begin_answer(out, result);
    return S_OK;
}

HRESULT serve(std::uint8_t op, Export& target, wire::Reader& in, wire::Writer& out, References& references,
              DWORD peer) {
    switch (op) {
        case kOpCall:
            return serve_call(target, in, out, references);
        case kOpInvoke:
            return serve_invoke(target, in, out, references);
        case kOpNames:
            return serve_names(target, in, out);
        case kOpTypeInfo:
            return serve_type_info(target, in, out);
        case kOpQuery:
            return serve_query(target, in, out, peer);
        case kOpAddRef:
            return serve_add_ref(target, in, out, peer);
        case kOpCreate:
            return serve_create(target, in, out, references);
        case kOpLockServer:
            return serve_lock_server(target, in, out, peer);
        default:
            return serve_system_op(op, target.identity, in, out, references);
    }
}

Bytes failure_answer(std::uint32_t id, HRESULT failure) {
    wire::Writer out;
    out.u8(kReply);
    out.u32(id);
    out.i32(failure);
    out.u8(0);  // refused: nothing follows
    return std::move(out.bytes());
}

// A process tells that one of its network links has ended; told on a worker.
std::optional<Call> link_ended_call(wire::Reader& in, DWORD peer, std::uint32_t id, Answer answer) {
    const std::uint64_t link = in.u64();
    if (!in.ok() || !in.at_end() || peer >= kFirstNetworkPeer) {
        answer(failure_answer(id, wire::kBadData), {});
        return std::nullopt;
    }
    auto shared_answer = std::make_shared<Answer>(std::move(answer));
    Call call;
    call.serve = [peer, link, id, shared_answer] {
        const ServingPass pass;
        if (!pass.admitted()) return (*shared_answer)(failure_answer(id, RPC_E_DISCONNECTED), {});
        passed_on_link_ended(peer, link);
        wire::Writer out;
        out.u8(kReply);
        out.u32(id);
        begin_answer(out, S_OK);
        (*shared_answer)(out.bytes(), {});
    };
    call.refuse = [shared_answer, id] { (*shared_answer)(failure_answer(id, RPC_E_DISCONNECTED), {}); };
    return call;
}

}  // namespace

ServingPass::ServingPass() {
    Gate& g = gate();
    std::lock_guard lock(g.lock);
    admitted_ = !g.closed;
    if (admitted_) ++g.held;
}

ServingPass::~ServingPass() {
    if (!admitted_) return;
    Gate& g = gate();
    std::lock_guard lock(g.lock);
    if (--g.held == 0) g.idle.notify_all();
}

bool close_serving(std::chrono::milliseconds bound) {
    Gate& g = gate();
    std::unique_lock lock(g.lock);
    g.closed = true;
    return g.idle.wait_for(lock, bound, [&g] { return g.held == 0; });
}

bool serving_closed() {
    Gate& g = gate();
    std::lock_guard lock(g.lock);
    return g.closed;
}

HRESULT export_object(IUnknown* object, REFIID iid, DWORD peer, std::uint64_t* pin, std::uint64_t* oid) {
    CComPtr<IUnknown> identity;
    CComPtr<IUnknown> face;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ||
        FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&face))))
        return E_NOINTERFACE;
    std::shared_ptr<Apartment> apartment = current_apartment();
    Exports& table = exports();
    std::lock_guard lock(table.lock);
    // A process that is gone already was forgotten: it would hold this for ever.
    if (!pin && !peer_linked(peer)) return RPC_E_DISCONNECTED;
    std::shared_ptr<Export>& entry = table.by_oid[table.by_identity.contains(identity.p)
                                                      ? table.by_identity[identity.p]
                                                      : ++table.last_oid];
    if (!entry) {
        entry = std::make_shared<Export>();
        entry->oid = table.last_oid;
        entry->identity = identity;
        entry->apartment = std::move(apartment);
        table.by_identity[identity.p] = entry->oid;
    }
    entry->faces.try_emplace(iid, face);
    if (pin) entry->pins.insert(*pin = new_pin_token(*entry));
    else ++entry->references[peer];
    *oid = entry->oid;
    return S_OK;
}

HRESULT exported_interface(std::uint64_t oid, REFIID iid, void** object, DWORD holder) {
    std::shared_ptr<Export> target = find_export(oid);
    if (!target || (holder && !held_by(*target, holder))) return RPC_E_DISCONNECTED;
    return target->identity->QueryInterface(iid, object);
}

std::optional<Call> serve_request(Bytes message, DWORD peer, Answer answer) {
    wire::Reader header(message);
    header.u8();
    const std::uint32_t id = header.u32();
    const std::uint64_t oid = header.u64();
    std::uint8_t op = header.u8();
    std::uint64_t passed_on = 0;
    if (!header.ok() || !take_passed_on_link(message, peer, op, passed_on)) {
        answer(failure_answer(id, wire::kBadData), {});
        return std::nullopt;
    }
    if (op == kOpLinkEnded) return link_ended_call(header, peer, id, std::move(answer));
    std::shared_ptr<Export> target = find_export(oid);
    // A peer over the network reaches only what it was handed.
    if (!target || (peer >= kFirstNetworkPeer && !held_by(*target, peer))) {
        answer(failure_answer(id, RPC_E_DISCONNECTED), {});
        return std::nullopt;
    }
    const std::shared_ptr<Apartment> apartment = target->apartment;
    // The answer goes by one of the two: the call served, or refused when
    // its apartment's thread has ended.
    auto shared_answer = std::make_shared<Answer>(std::move(answer));
    Call call;
    call.serve = [message = std::move(message), peer, shared_answer, id, op, target, passed_on]() mutable {
        const ServingPass pass;
        // The export goes while the pass is held, or never: what its
        // object does when it goes may need what main leaves behind.
        std::shared_ptr<Export> held = std::move(target);
        if (!pass.admitted()) {
            keep_to_the_end(std::move(held));
            return (*shared_answer)(failure_answer(id, RPC_E_DISCONNECTED), {});
        }
        wire::Reader in(message);
        in.u8();
        in.u32();
        in.u64();
        in.u8();
        wire::Writer out;
        out.u8(kReply);
        out.u32(id);
        References references(peer);
        const ServingCall serving(caller_of(peer, passed_on));
        const HRESULT served = serve(op, *held, in, out, references, peer);
        (*shared_answer)(SUCCEEDED(served) ? out.bytes() : failure_answer(id, served), references.take_handed_on());
    };
    call.refuse = [shared_answer, id]() { (*shared_answer)(failure_answer(id, RPC_E_DISCONNECTED), {}); };
    if (!apartment) return call;
    post_call(apartment, std::move(call));
    return std::nullopt;
}

// Once serving has stopped, what peers held is left as it is: the objects
// go with the process.
void release_references(std::uint64_t oid, DWORD peer, ULONG count) {
    const ServingPass pass;
    if (!pass.admitted()) return;
    std::shared_ptr<Export> dropped;
    {
        Exports& table = exports();
        std::lock_guard lock(table.lock);
        auto it = table.by_oid.find(oid);
        if (it == table.by_oid.end()) return;
        auto held = it->second->references.find(peer);
        if (held == it->second->references.end()) return;
        held->second -= std::min(held->second, count);
        if (held->second == 0) it->second->references.erase(held);
        dropped = drop_if_unheld(table, it);
    }
}

void forget_peer(DWORD peer) {
    const ServingPass pass;
    if (!pass.admitted()) return;
    std::vector<std::shared_ptr<Export>> dropped;
    {
        Exports& table = exports();
        std::lock_guard lock(table.lock);
        for (auto it = table.by_oid.begin(); it != table.by_oid.end();) {
            auto next = std::next(it);
            if (it->second->references.erase(peer))
                if (auto gone = drop_if_unheld(table, it)) dropped.push_back(std::move(gone));
            it = next;
        }
    }
    unlock_all_of(peer);
    dropped.clear();  // what the client held goes before it is told gone
    client_gone(peer);
}

bool unpin(std::uint64_t oid, std::uint64_t token) {
    std::shared_ptr<Export> dropped;
    Exports& table = exports();
    std::lock_guard lock(table.lock);
    auto it = table.by_oid.find(oid);
    if (it == table.by_oid.end() || it->second->pins.erase(token) == 0) return false;
    dropped = drop_if_unheld(table, it);
    return true;
}

// ---- parameters -----------------------------------------------------------------------

namespace {

bool is_interface(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

}  // namespace

HRESULT write_param(wire::Writer& out, const ParamInfo& param, const VARIANT& value, References& references) {
    if (is_interface(param.vt)) {
        out.u16(param.vt);
        IUnknown* object = is_interface(value.vt) ? value.punkVal : nullptr;
        return references.write(out, object, param.iid ? *param.iid : IID_IUnknown);
    }
    if (param.vt == VT_SAFEARRAY && !(value.vt & VT_ARRAY)) {
        out.u16(VT_ARRAY | VT_VARIANT);
        out.u16(0);  // no dimensions: a null array
        return S_OK;
    }
    return wire::write_variant(out, value, references);
}

HRESULT read_param(wire::Reader& in, const ParamInfo& param, VARIANT* value, References& references) {
    VariantInit(value);
    if (is_interface(param.vt)) {
        if (in.u16() != param.vt) return wire::kBadData;
        IUnknown* object = nullptr;
        const HRESULT read = references.read(in, param.iid ? *param.iid : IID_IUnknown, &object);
        if (FAILED(read)) return read;
        value->vt = param.vt;
        value->punkVal = object;
        return S_OK;
    }
    const HRESULT read = wire::read_variant(in, value, references);
    if (FAILED(read)) return read;
    const bool fits = param.vt == VT_VARIANT || (param.vt == VT_SAFEARRAY ? (value->vt & VT_ARRAY) != 0
                                                                          : value->vt == param.vt);
    if (fits) return S_OK;
    VariantClear(value);
    return wire::kBadData;
}

}  // namespace quor::com::remoting

HRESULT CoDisconnectObject(IUnknown* object, DWORD) {
    using namespace quor::com::remoting;
    if (!object) return E_INVALIDARG;
    CComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return E_INVALIDARG;
    std::shared_ptr<Export> dropped;
    Exports& table = exports();
    std::lock_guard lock(table.lock);
    auto found = table.by_identity.find(identity.p);
    if (found == table.by_identity.end()) return S_OK;
    auto it = table.by_oid.find(found->second);
    dropped = it->second;
    table.by_oid.erase(it);
    table.by_identity.erase(found);
    return S_OK;
}

namespace quor::com {

std::size_t exported_object_count() {
    remoting::Exports& table = remoting::exports();
    std::lock_guard lock(table.lock);
    return table.by_oid.size();
}

}  // namespace quor::com
