/*
 * Keeps the same connections in two forms: slots, which own a reference to each sink and serve
 * enumeration, and a list of table cookies, from which a firing loop fetches sinks through GetAt.
 * Advise registers a sink in the table and then records it with Store; Unadvise has Forget take
 * the record out before it revokes and releases. Store and Forget expect the owner's lock to be
 * held and keep slots, map and list in step.
 */
#include "instruments/pmd/helpers/mt_events_proxy.h"

#include <algorithm>

#include "platform/com/activation.h"

namespace SelvarTools {

// The owner is a plain pointer, since the point's own references are counted on the owner and a
// counted one here could keep it alive for good. If the table cannot be made, git_ stays null,
// which the methods test for.
CMTEventsPoint::CMTEventsPoint(REFIID iid, IUnknown* owner) : iid_(iid), owner_(owner) {
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     reinterpret_cast<void**>(&git_));
}

// Ends the connections that were not unadvised; freed slots are null and skipped.
CMTEventsPoint::~CMTEventsPoint() {
    if (git_) {
        for (DWORD cookie : git_cookies_) git_->RevokeInterfaceFromGlobal(cookie);
    }
    for (IUnknown* sink : slots_) {
        if (sink) sink->Release();
    }
}

HRESULT CMTEventsPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid != IUnknown::iid && riid != IConnectionPoint::iid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT CMTEventsPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT CMTEventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    return owner_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT CMTEventsPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IUnknown* held = nullptr;
    const HRESULT asked = sink->QueryInterface(iid_, reinterpret_cast<void**>(&held));
    if (asked == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
    if (FAILED(asked)) return asked;
    if (!held) return CONNECT_E_CANNOTCONNECT;
    // The reference from QueryInterface becomes the slot's own on success, so each failure below
    // must release it.
    DWORD git_cookie = 0;
    const HRESULT registered = git_ ? git_->RegisterInterfaceInGlobal(held, iid_, &git_cookie) : E_UNEXPECTED;
    if (FAILED(registered)) {
        held->Release();
        return registered;
    }
    LockOwner();
    const DWORD made = Store(held, git_cookie);
    UnlockOwner();
    if (!made) {
        git_->RevokeInterfaceFromGlobal(git_cookie);
        held->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    *cookie = made;
    return S_OK;
}

HRESULT CMTEventsPoint::Unadvise(DWORD cookie) {
    IUnknown* sink = nullptr;
    DWORD git_cookie = 0;
    LockOwner();
    // A cookie found here came from an Advise that registered through git_, so git_ is not null
    // below. Of two threads with the same cookie only one finds it, and the sink is released once.
    const bool found = Forget(cookie, &sink, &git_cookie);
    UnlockOwner();
    if (!found) return CONNECT_E_NOCONNECTION;
    git_->RevokeInterfaceFromGlobal(git_cookie);
    sink->Release();  // outside the lock: the sink may call back
    return S_OK;
}

HRESULT CMTEventsPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    // Each copied entry holds its own reference, so a sink unadvised once the lock is left stays
    // alive while the enumerator is made.
    std::vector<quor::com::KeptConnection> copy;
    LockOwner();
    try {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i]) copy.push_back({CComPtr<IUnknown>(slots_[i]), slot_cookies_[i]});
        }
    } catch (const std::bad_alloc&) {
        UnlockOwner();
        return E_OUTOFMEMORY;
    }
    UnlockOwner();
    return quor::com::CreateEnumerator(copy, connections);
}

void* CMTEventsPoint::GetAt(std::size_t i) {
    if (i >= git_cookies_.size() || !git_) return nullptr;
    void* sink = nullptr;
    if (FAILED(git_->GetInterfaceFromGlobal(git_cookies_[i], iid_, &sink))) return nullptr;
    return sink;
}

// After 0xFFFFFFFF next_cookie_ wraps to 0; the loop then passes 0 and cookies still connected, so
// with 1 in use the answer is 2.
DWORD CMTEventsPoint::NewCookie() const {
    DWORD cookie = next_cookie_;
    while (cookie == 0 || git_by_cookie_.count(cookie)) ++cookie;
    return cookie;
}

// The sink in the first free slot; 0 when no slot can be had.
DWORD CMTEventsPoint::Store(IUnknown* sink, DWORD git_cookie) {
    try {
        const DWORD cookie = NewCookie();
        const auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
        const std::size_t slot = static_cast<std::size_t>(free_slot - slots_.begin());
        // Room is made before the map entry, so that the push_back below cannot throw and leave
        // that entry without its table cookie.
        git_cookies_.reserve(git_cookies_.size() + 1);
        if (slot == slots_.size()) {
            slots_.push_back(nullptr);
            slot_cookies_.push_back(0);
            slot_count_.store(slots_.size(), std::memory_order_release);
        }
        git_by_cookie_.emplace(cookie, git_cookie);
        git_cookies_.push_back(git_cookie);
        slots_[slot] = sink;
        slot_cookies_[slot] = cookie;
        next_cookie_ = cookie + 1;
        return cookie;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool CMTEventsPoint::Forget(DWORD cookie, IUnknown** sink, DWORD* git_cookie) {
    // Freed slots carry cookie 0, so a search for 0 would match one of them.
    if (cookie == 0) return false;
    const auto slot = std::find(slot_cookies_.begin(), slot_cookies_.end(), cookie);
    const auto entry = git_by_cookie_.find(cookie);
    if (slot == slot_cookies_.end() || entry == git_by_cookie_.end()) return false;
    const std::size_t index = static_cast<std::size_t>(slot - slot_cookies_.begin());
    *sink = slots_[index];
    slots_[index] = nullptr;
    *slot = 0;
    *git_cookie = entry->second;
    git_by_cookie_.erase(entry);
    // Erasing keeps the remaining sinks in connection order, which the slots do not keep once one
    // is reused.
    git_cookies_.erase(std::find(git_cookies_.begin(), git_cookies_.end(), *git_cookie));
    return true;
}

}  // namespace SelvarTools
