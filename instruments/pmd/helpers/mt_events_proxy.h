#pragma once
// A connection point whose sinks are also kept in the process's Global
// Interface Table, so that an event may be sent from any thread, each sink
// reached through a reference valid in the sending thread.
//
// Cookies are generated 32-bit numbers (never 0, never a pointer); a sink
// advised twice holds two cookies. EnumConnections lists the slots, a freed
// slot being reused by the next connection; firing follows the table
// cookies, in the order of connection. The owner's lock guards the lists;
// the table registration, the sink calls and a sink's release run outside
// it, so that a sink may call back into the owner. Without a table the point
// still exists and Advise answers E_UNEXPECTED.
#include <atomic>
#include <map>
#include <vector>

#include "outside/tavrick/instrument.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/global_interface_table.h"

namespace SelvarTools {

class CMTEventsPoint : public IConnectionPoint {
public:
    CMTEventsPoint(const CMTEventsPoint&) = delete;
    CMTEventsPoint& operator=(const CMTEventsPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // The i-th connected sink in connection order, as the point's interface,
    // with a reference valid in the calling thread; null past the end or when
    // the table cannot hand it out. The caller holds the owner's lock.
    void* GetAt(std::size_t i);
    // Slots in use or freed: the bound of a firing loop. The count only
    // grows, and is read without the owner's lock.
    std::size_t SlotCount() const noexcept { return slot_count_.load(std::memory_order_acquire); }

protected:
    CMTEventsPoint(REFIID iid, IUnknown* owner);
    virtual ~CMTEventsPoint();

    virtual void LockOwner() = 0;
    virtual void UnlockOwner() = 0;

    // Calls `call` with every sink in connection order, from this thread.
    template <class I, class Call>
    void FireEach(Call&& call) {
        const std::size_t n = SlotCount();
        for (std::size_t i = 0; i < n; ++i) {
            LockOwner();
            CComPtr<I> sink;
            sink.Attach(static_cast<I*>(GetAt(i)));
            UnlockOwner();
            if (sink) call(sink.p);
        }
    }

private:
    const IID iid_;
    IUnknown* const owner_;
    CComPtr<IGlobalInterfaceTable> git_;
    std::vector<IUnknown*> slots_;           // sink per slot, null when freed
    std::vector<DWORD> slot_cookies_;        // the connection cookie per slot
    std::vector<DWORD> git_cookies_;         // table cookie per sink, in connection order
    std::map<DWORD, DWORD> git_by_cookie_;   // connection cookie to table cookie
    DWORD next_cookie_ = 1;
    std::atomic<std::size_t> slot_count_{0};  // slots_.size(), set under the owner's lock

    DWORD NewCookie() const;
    DWORD Store(IUnknown* sink, DWORD git_cookie);
    bool Forget(DWORD cookie, IUnknown** sink, DWORD* git_cookie);
};

// The point of interface I of owner T, which offers Lock() and Unlock().
template <class T, class I>
class CMTEventsProxy : public CMTEventsPoint {
public:
    explicit CMTEventsProxy(T* owner) : CMTEventsPoint(I::iid, owner->GetUnknown()), owner_(owner) {}

protected:
    void LockOwner() override { owner_->Lock(); }
    void UnlockOwner() override { owner_->Unlock(); }

    template <class Call>
    void Fire(Call&& call) {
        FireEach<I>(std::forward<Call>(call));
    }

private:
    T* const owner_;
};

// The point of the platform's instrument-state events.
template <class T>
class CProxyIInstrumentEvents : public CMTEventsProxy<T, Tavrick::IInstrumentEvents> {
public:
    using CMTEventsProxy<T, Tavrick::IInstrumentEvents>::CMTEventsProxy;

    void FireInstrumentState(LONG state) {
        this->Fire([state](Tavrick::IInstrumentEvents* sink) { sink->InstrumentStateChanged(state); });
    }
    void FireInstrumentStateText(BSTR text) {
        this->Fire([text](Tavrick::IInstrumentEvents* sink) { sink->InstrumentStateTextChanged(text); });
    }
};

}  // namespace SelvarTools
