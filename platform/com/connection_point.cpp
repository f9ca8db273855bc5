/*
 * Keeps the sinks connected to one outgoing interface and the cookies that name them. mutex_
 * guards the list and the cookie counter, and count_ repeats the list's size as an atomic, updated
 * while the lock is held. Asking a sink for its interface, notifying events_ and releasing a
 * removed sink happen outside the lock, since such calls may come back into this object.
 * Enumeration and sinks() work on copies that hold their own references.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

namespace quor::com {

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid != IUnknown::iid && riid != IConnectionPoint::iid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    container_->AddRef();
    *container = container_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    CComPtr<IUnknown> held;
    // What is kept is the pointer for iid_, not the caller's `sink`; call() depends on that when
    // it casts. Success with a null pointer counts as a refusal.
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&held))) || !held) return CONNECT_E_CANNOTCONNECT;
    DWORD made;
    {
        std::lock_guard lock(mutex_);
        // The number is chosen and stored under one lock, so two threads in Advise cannot pick the
        // same one.
        made = new_cookie();
        connections_.push_back({std::move(held), made});
        count_.store(connections_.size(), std::memory_order_release);
    }
    // The connection is already in the list when events_ hears of it. If events_ refuses, the
    // connection is taken out again and *cookie stays 0.
    const HRESULT told = events_ ? events_->connection_made(iid_, made) : S_OK;
    if (FAILED(told)) {
        CComPtr<IUnknown> dropped;
        remove(made, dropped);
        return told;
    }
    *cookie = made;
    return told;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    CComPtr<IUnknown> dropped;  // released after the lock: the sink may call back
    if (!remove(cookie, dropped)) return CONNECT_E_NOCONNECTION;
    return events_ ? events_->connection_ended(iid_, cookie) : S_OK;
}

bool ConnectionPoint::remove(DWORD cookie, CComPtr<IUnknown>& dropped) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [cookie](const KeptConnection& c) { return c.cookie == cookie; });
    if (found == connections_.end()) return false;
    // Moving the sink out first leaves erase an empty pointer to destroy, so no Release runs under
    // the lock.
    dropped = std::move(found->sink);
    connections_.erase(found);
    count_.store(connections_.size(), std::memory_order_release);
    return true;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    std::vector<KeptConnection> copy;
    {
        std::lock_guard lock(mutex_);
        copy = connections_;
    }
    return CreateEnumerator(copy, connections);
}

std::vector<CComPtr<IUnknown>> ConnectionPoint::sinks() const {
    std::lock_guard lock(mutex_);
    std::vector<CComPtr<IUnknown>> copy;
    copy.reserve(connections_.size());
    for (const KeptConnection& c : connections_) copy.push_back(c.sink);
    return copy;
}

CComPtr<IUnknown> ConnectionPoint::sink_at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // Positions shift when a sink leaves: after A is removed from A, B, C, index 1 names C. An
    // index past the end gives null.
    return index < connections_.size() ? connections_[index].sink : nullptr;
}

// Generated numbers: 0 is never a cookie, and after a wrap-around a number
// still in use is passed over.
DWORD ConnectionPoint::new_cookie() {
    // Takes no lock itself; the caller must hold mutex_, as Advise does.
    auto in_use = [this](DWORD cookie) {
        return std::any_of(connections_.begin(), connections_.end(),
                           [cookie](const KeptConnection& c) { return c.cookie == cookie; });
    };
    DWORD cookie;
    do {
        cookie = next_cookie_++;
    } while (cookie == 0 || in_use(cookie));
    return cookie;
}

void ConnectionPoint::call(IUnknown* sink, DISPID id, DISPPARAMS& params) {
    // The sink was asked for the point's dispinterface, which derives from IDispatch.
    static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                          nullptr, nullptr);
}

}  // namespace quor::com
