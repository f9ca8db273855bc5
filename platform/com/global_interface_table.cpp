/*
 * Keeps interface pointers under generated cookies, and passes an interface between threads
 * through a small stream that carries only such a cookie. The marshalling function registers the
 * object and writes the packet; its counterpart reads the packet, fetches the interface and
 * revokes the entry, so the table's reference keeps the object alive in between. One table and one
 * class object are made on first use and shared by the process. A mutex guards the map and the
 * cookie counter, while queries and the release of a revoked entry run outside it.
 */
#include "platform/com/global_interface_table.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/stream.h"

namespace quor::com {
namespace {

class GlobalInterfaceTable : public ComObject<GlobalInterfaceTable, IGlobalInterfaceTable> {
public:
    static constexpr bool locks_module = false;  // lives as long as the process

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, DWORD* cookie) override {
        if (!cookie) return E_INVALIDARG;
        *cookie = 0;
        if (!object) return E_INVALIDARG;
        CComPtr<IUnknown> kept;
        // Queried before locking, because the object's code may call back into the table and the
        // mutex is not recursive. A refusal returns before a cookie is used up.
        if (HRESULT result = object->QueryInterface(riid, reinterpret_cast<void**>(&kept)); FAILED(result))
            return result;
        std::lock_guard lock(lock_);
        *cookie = next_cookie();
        entries_.emplace(*cookie, Entry{std::move(kept), riid});
        return S_OK;
    }
    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
        decltype(entries_)::node_type released;  // let go outside the lock: Release may re-enter
        // Must stay below `released`: locals are destroyed in reverse order, so the mutex is
        // unlocked before the node drops its reference.
        std::lock_guard lock(lock_);
        // An unknown or already revoked cookie yields an empty node.
        released = entries_.extract(cookie);
        return released ? S_OK : E_INVALIDARG;
    }
    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** object) override {
        if (!object) return E_INVALIDARG;
        *object = nullptr;
        CComPtr<IUnknown> kept;
        {
            std::lock_guard lock(lock_);
            const auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            // Takes a reference of its own under the lock, so that a revoke on another thread
            // cannot free the object before the query below.
            kept = it->second.object;
            // In process the registered pointer is handed back as it is:
            // asked for its own interface, it needs no second query.
            if (riid == it->second.iid) {
                *object = kept.Detach();
                return S_OK;
            }
        }
        return kept->QueryInterface(riid, object);
    }

private:
    // The caller must hold lock_. When the counter wraps from 0xFFFFFFFF it skips 0 and any cookie
    // still registered.
    DWORD next_cookie() {
        do {
            ++last_cookie_;
        } while (last_cookie_ == 0 || entries_.contains(last_cookie_));
        return last_cookie_;
    }

    std::mutex lock_;
    // The interface registered under each cookie, held as the pointer it
    // answered for its IID.
    struct Entry {
        CComPtr<IUnknown> object;
        IID iid;
    };
    std::map<DWORD, Entry> entries_;
    DWORD last_cookie_ = 0;
};

// The table and its class object live for the whole process.
GlobalInterfaceTable* table() {
    // The initialiser runs once even if threads race for the first call, so all callers share one
    // pointer.
    static GlobalInterfaceTable* const instance = [] {
        GlobalInterfaceTable* made = nullptr;
        GlobalInterfaceTable::CreateInstance(&made);
        return made;
    }();
    return instance;
}

class TableClassObject : public ComObject<TableClassObject, IClassFactory> {
public:
    static constexpr bool locks_module = false;

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The table is shared by all its clients, so it cannot become part of one outer object.
        if (outer) return CLASS_E_NOAGGREGATION;
        GlobalInterfaceTable* instance = table();
        return instance ? instance->QueryInterface(riid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// What a stream carries for an interface marshalled within the process: a
// tag and the table's cookie, little-endian.
constexpr BYTE kPacketTag[4] = {'Q', 'M', 'I', 'S'};
constexpr ULONG kPacketSize = 4 + 4;

void put_u32(BYTE* out, DWORD value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}
// Each byte is widened before shifting; as a plain int, a high byte shifted by 24 could reach the
// sign bit. The bytes 02 01 00 00 read as 0x102.
DWORD get_u32(const BYTE* in) {
    return static_cast<DWORD>(in[0]) | static_cast<DWORD>(in[1]) << 8 | static_cast<DWORD>(in[2]) << 16 |
           static_cast<DWORD>(in[3]) << 24;
}

}  // namespace

HRESULT detail::global_interface_table_class_object(REFIID riid, void** object) {
    static TableClassObject* const instance = [] {
        TableClassObject* made = nullptr;
        // The base is named explicitly because the class's own CreateInstance, the IClassFactory
        // method, hides the static one.
        ComObject<TableClassObject, IClassFactory>::CreateInstance(&made);
        return made;
    }();
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    return instance ? instance->QueryInterface(riid, object) : E_OUTOFMEMORY;
}

}  // namespace quor::com

using namespace quor::com;

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* object, LPSTREAM* stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (!object) return E_INVALIDARG;
    GlobalInterfaceTable* git = table();
    if (!git) return E_OUTOFMEMORY;
    DWORD cookie = 0;
    if (HRESULT result = git->RegisterInterfaceInGlobal(object, riid, &cookie); FAILED(result)) return result;
    std::vector<BYTE> packet(kPacketSize);
    std::memcpy(packet.data(), kPacketTag, 4);
    put_u32(packet.data() + 4, cookie);
    const HRESULT made = create_memory_stream(stream, std::move(packet));
    // Without a stream nobody would learn the cookie, and the entry would hold its reference for
    // good.
    if (FAILED(made)) git->RevokeInterfaceFromGlobal(cookie);
    return made;
}

HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM stream, REFIID riid, LPVOID* object) {
    if (object) *object = nullptr;
    if (!stream) return E_INVALIDARG;
    CComPtr<IStream> owned;
    owned.Attach(stream);  // released whatever happens
    if (!object) return E_INVALIDARG;
    BYTE packet[kPacketSize];
    ULONG read = 0;
    HRESULT result = owned->Read(packet, kPacketSize, &read);
    if (FAILED(result)) return result;
    // A short or foreign packet is refused before its cookie is used, so the table stays
    // untouched.
    if (read != kPacketSize || std::memcmp(packet, kPacketTag, 4) != 0) return E_INVALIDARG;
    // The packet is good for one redemption, whether or not the object
    // answers `riid`.
    GlobalInterfaceTable* git = table();
    const DWORD cookie = get_u32(packet + 4);
    // The fetch must come before the revoke, since the table's reference may be the last one. Its
    // result is what the caller gets; a second use of the same packet finds no entry.
    result = git->GetInterfaceFromGlobal(cookie, riid, object);
    git->RevokeInterfaceFromGlobal(cookie);
    return result;
}
