/*
 * Decides which threads may activate COM classes, finds class objects and translates between
 * ProgIDs and CLSIDs. CoGetClassObject and CoCreateInstance both go through class_object, which
 * stops at the first source that knows the class. Apartment state is kept per thread, with one
 * process-wide count of multithreaded threads; registrations and security settings each have their
 * own lock, and the two hooks are atomics. Hooks are called with no lock held.
 */
#include "platform/com/activation.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/inproc_server.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/task_memory.h"
#include "platform/win/registry.h"

namespace quor::com {
namespace {

// ---- apartments -------------------------------------------------------------

std::atomic<LONG> g_multithreaded_threads{0};

// The calling thread's apartment; leaving the thread leaves the apartment.
struct ThreadApartment {
    LONG count = 0;
    // Has meaning only while count is above 0.
    DWORD model = COINIT_MULTITHREADED;
    // Covers a thread that ends without its last CoUninitialize. It gives up one share however
    // high count is, because g_multithreaded_threads counts threads, not calls.
    ~ThreadApartment() {
        if (count > 0 && model == COINIT_MULTITHREADED) --g_multithreaded_threads;
    }
};
thread_local ThreadApartment t_apartment;

bool activation_allowed() { return t_apartment.count > 0 || g_multithreaded_threads.load() > 0; }

// ---- class objects of this process -----------------------------------------

struct Registration {
    CLSID clsid;
    // Holds a reference for as long as the entry is in the map.
    CComPtr<IUnknown> object;
    DWORD context;
    bool single_use;
    // A used single-use entry stays in the map, so its cookie can still be revoked.
    bool used = false;
};

std::mutex g_registrations_lock;
std::map<DWORD, Registration> g_registrations;  // by cookie, in order of registration
DWORD g_last_cookie = 0;

// The caller must hold g_registrations_lock. After 0xFFFFFFFF the counter wraps to 0, which is
// skipped, and so are cookies still in the map.
DWORD next_cookie() {
    do {
        ++g_last_cookie;
    } while (g_last_cookie == 0 || g_registrations.contains(g_last_cookie));
    return g_last_cookie;
}

// The lowest matching cookie wins, and one shared context bit is enough: an entry with contexts
// 0x5 answers a request for 0x1.
CComPtr<IUnknown> find_registered(REFCLSID clsid, DWORD context) {
    std::lock_guard lock(g_registrations_lock);
    for (auto& [cookie, r] : g_registrations) {
        if (r.clsid != clsid || (r.context & context) == 0 || r.used) continue;
        // Marked under the lock, so two threads cannot both obtain a single-use object.
        if (r.single_use) r.used = true;
        // The returned pointer takes its own reference before the lock is let go, so a revocation
        // on another thread cannot destroy the object in between.
        return r.object;
    }
    return nullptr;
}

std::atomic<OutOfProcessActivator> g_out_of_process{nullptr};
std::atomic<LocalClassPublisher> g_local_publisher{nullptr};

// ---- security ---------------------------------------------------------------

std::mutex g_security_lock;
SecuritySettings g_security;

// ---- ProgIDs ----------------------------------------------------------------

// A ProgID names one key right under HKEY_CLASSES_ROOT.
bool valid_prog_id(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // A backslash would lead the joined registry path into another key. Names taken from CurVer
    // pass this check too.
    for (unsigned char c : name)
        if (c == '\\' || c < 0x20) return false;
    return true;
}

std::optional<CLSID> class_of_prog_id(std::string name) {
    // A version-independent ProgID without its own CLSID names its current
    // version; a few hops are plenty, and a loop in the registry ends here.
    for (int hop = 0; hop < 4 && valid_prog_id(name); ++hop) {
        // A CLSID value that is present settles the search even if it does not parse; CurVer is
        // then not tried. With no CLSID under "A" and a CurVer of "A.2", the second hop reads
        // "A.2\CLSID".
        if (auto text = reg::read_text(HKEY_CLASSES_ROOT, name + "\\CLSID")) return parse_guid(*text);
        auto current = reg::read_text(HKEY_CLASSES_ROOT, name + "\\CurVer");
        if (!current) break;
        name = std::move(*current);
    }
    return std::nullopt;
}

// CoGetClassObject, with the library of an in-process server pinned into
// `pin` when one is given.
HRESULT class_object(REFCLSID clsid, DWORD context, REFIID riid, void** object, detail::LibraryPin* pin) {
    if ((context & CLSCTX_ALL) == 0) return E_INVALIDARG;
    if (!activation_allowed()) return CO_E_NOTINITIALIZED;
    // A registered object's answer is final: if it lacks the requested interface, its error is
    // returned and no other source is tried.
    if (CComPtr<IUnknown> registered = find_registered(clsid, context))
        return registered->QueryInterface(riid, object);
    if (context & CLSCTX_INPROC) {
        if (clsid == CLSID_StdGlobalInterfaceTable) return detail::global_interface_table_class_object(riid, object);
        const HRESULT result = detail::inproc_class_object(clsid, riid, object, pin);
        // Only "not registered" moves on to the outside servers; any other failure of an
        // in-process server goes back to the caller.
        if (result != REGDB_E_CLASSNOTREG) return result;
    }
    const DWORD outside = context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER);
    // The hook is loaded once into a local, so the pointer tested is the pointer called even if
    // another thread replaces it.
    if (outside != 0)
        if (OutOfProcessActivator activator = g_out_of_process.load()) return activator(clsid, outside, riid, object);
    return REGDB_E_CLASSNOTREG;
}

}  // namespace

SecuritySettings security_settings() {
    std::lock_guard lock(g_security_lock);
    return g_security;
}

// Leaves the model untouched when the thread is not initialised.
bool thread_initialised(DWORD* model) {
    if (model && t_apartment.count > 0) *model = t_apartment.model;
    return t_apartment.count > 0;
}

void set_out_of_process_activator(OutOfProcessActivator activator) { g_out_of_process.store(activator); }

void set_local_class_publisher(LocalClassPublisher publisher) { g_local_publisher.store(publisher); }

std::size_t loaded_server_count() { return detail::loaded_library_count(); }

}  // namespace quor::com

using namespace quor::com;

HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
    if (reserved) return E_INVALIDARG;
    // Reduces the flags to the model alone, so that hints do not count as a change of model: 0x6
    // and 0x2 both mean apartment-threaded.
    const DWORD wanted = (model & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    ThreadApartment& apartment = t_apartment;
    if (apartment.count > 0) {
        if (apartment.model != wanted) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.model = wanted;
    // Reached only by the thread's first call; nested calls raise its own count alone.
    if (wanted == COINIT_MULTITHREADED) ++g_multithreaded_threads;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    ThreadApartment& apartment = t_apartment;
    // A surplus call is ignored, which keeps the count from going below zero.
    if (apartment.count == 0) return;
    if (--apartment.count == 0 && apartment.model == COINIT_MULTITHREADED) --g_multithreaded_threads;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO*, REFIID riid, LPVOID* object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    return class_object(clsid, context, riid, object, nullptr);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    detail::LibraryPin pin;  // until the new object holds its library itself
    // Declared after the pin so that it is destroyed first: the factory's Release runs while its
    // library is still pinned.
    CComPtr<IClassFactory> factory;
    const HRESULT found = class_object(clsid, context, IClassFactory::iid, reinterpret_cast<void**>(&factory), &pin);
    if (FAILED(found)) return found;
    return factory->CreateInstance(outer, riid, object);
}

void CoFreeUnusedLibraries() { detail::free_unused_libraries(); }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, LPDWORD cookie) {
    if (!object || !cookie) return E_INVALIDARG;
    *cookie = 0;
    if ((context & CLSCTX_ALL) == 0) return E_INVALIDARG;
    // A multiple-use local server's class object serves its own process too.
    if ((flags & REGCLS_MULTIPLEUSE) && (context & CLSCTX_LOCAL_SERVER)) context |= CLSCTX_INPROC_SERVER;
    std::unique_lock lock(g_registrations_lock);
    const DWORD assigned = next_cookie();
    // REGCLS_SINGLEUSE is 0 and cannot be tested as a bit, so single use is the absence of both
    // multiple-use flags.
    const bool single_use = (flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0;
    g_registrations.emplace(assigned, Registration{clsid, object, context, single_use});
    *cookie = assigned;
    // The publisher is called without the lock, since the mutex is not recursive and a publisher
    // that came back into activation would deadlock.
    lock.unlock();
    if (LocalClassPublisher publish = g_local_publisher.load(); publish && (context & CLSCTX_LOCAL_SERVER))
        publish(clsid, object, assigned, flags, context);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    decltype(g_registrations)::node_type released;  // let go outside the lock: Release may re-enter
    {
        std::lock_guard lock(g_registrations_lock);
        released = g_registrations.extract(cookie);
    }
    if (!released) return E_INVALIDARG;
    // The extracted node still holds the class identifier and the reference here; the object is
    // released only when the function returns.
    if (LocalClassPublisher publish = g_local_publisher.load();
        publish && (released.mapped().context & CLSCTX_LOCAL_SERVER))
        publish(released.mapped().clsid, nullptr, cookie, 0, 0);
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid) {
    if (!prog_id || !clsid) return E_INVALIDARG;
    *clsid = CLSID_NULL;
    const std::string name = to_utf8(prog_id);
    // Text in braces is parsed directly, without checking that the class is registered.
    std::optional<CLSID> found = name.starts_with('{') ? parse_guid(name) : class_of_prog_id(name);
    if (!found) return CO_E_CLASSSTRING;
    *clsid = *found;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id) {
    if (!prog_id) return E_INVALIDARG;
    *prog_id = nullptr;
    const auto name = reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid) + "\\ProgID");
    if (!name || name->empty()) return REGDB_E_CLASSNOTREG;
    const std::u16string text = to_utf16(*name);
    // Counts UTF-16 units plus the terminator: a three-unit ProgID takes 8 bytes.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    *prog_id = copy;
    return S_OK;
}

// Only the two levels and the capabilities are kept; the unnamed arguments are ignored.
HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD authentication_level, DWORD impersonation_level,
                             void*, DWORD capabilities, void*) {
    std::lock_guard lock(g_security_lock);
    if (g_security.initialised) return RPC_E_TOO_LATE;
    g_security = {true, authentication_level, impersonation_level, capabilities};
    return S_OK;
}
