/*
 * Implements an ordered collection of server entries, its COM enumerator and a shutdown that waits
 * for instruments to finish initialising. The collection and its enumerators share one ServerList,
 * whose lock covers just the vector access, so calls into entries run on references copied out of
 * it. StartedDispatch is the gate for reaching an instrument: the shutdown checks use it to pass
 * over entries that are not started. Clear polls those checks, pauses if something is started, and
 * then empties the shared list, which enumerators still in use see as its end.
 */
#include "remote/executive/kv_servers.h"

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/enumerator.h"
#include "platform/win/system_info.h"

using MorvaneLib::IKvServerEx;
using MorvaneLib::IKvServers;
using MorvaneLib::IKvServerSetup;

namespace quor::remote {
namespace {

// The name must be a string literal, since it is joined to its neighbours at compile time. As a
// macro, it makes __FILE__ and __LINE__ record the method that uses it.
#define KV_SERVERS_METHOD(name)                                                                        \
    ::QuorError::ComMethod {                                                                          \
        "Error in KvServers::" name "().", "UNEXPECTED in CKvServers::" name "().", IKvServers::iid, \
            nullptr, __FILE__, __LINE__                                                               \
    }

// One enumerator element: the entry's IDispatch, else its IUnknown.
HRESULT MakeElement(IKvServerEx* entry, VARIANT* out) {
    VariantInit(out);
    IDispatch* dispatch = nullptr;
    if (SUCCEEDED(entry->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch))) && dispatch) {
        // The reference from QueryInterface moves into the VARIANT, so whoever receives the
        // element releases it with VariantClear.
        out->vt = VT_DISPATCH;
        out->pdispVal = dispatch;
        return S_OK;
    }
    IUnknown* unknown = nullptr;
    const HRESULT hr = entry->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    out->vt = VT_UNKNOWN;
    out->punkVal = unknown;
    return S_OK;
}

// Walks the collection's live list by position; holds the collection alive.
class ServerEnumerator : public quor::com::ComObject<ServerEnumerator, IEnumVARIANT> {
public:
    ServerEnumerator(IKvServers* owner, std::shared_ptr<ServerList> list, size_t position)
        : owner_(owner), list_(std::move(list)), position_(position) {}

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        // The fetched count may be omitted just for a single element, where S_OK or S_FALSE
        // already tells whether one was delivered.
        if (!items || (!fetched && count != 1)) return E_POINTER;
        std::lock_guard guard(lock_);
        ULONG made = 0;
        for (; made < count; ++made) {
            CComPtr<IKvServerEx> entry = list_->At(position_);
            if (!entry) break;
            const HRESULT hr = MakeElement(entry, &items[made]);
            if (FAILED(hr)) {
                // A failure part way releases the elements already made, so the caller gets either
                // a usable batch or nothing to free.
                for (ULONG i = 0; i < made; ++i) VariantClear(&items[i]);
                if (fetched) *fetched = 0;
                return hr;
            }
            ++position_;
        }
        if (fetched) *fetched = made;
        return made < count ? S_FALSE : S_OK;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard guard(lock_);
        const size_t size = static_cast<size_t>(list_->Count());
        // Clear may have shortened the list below position_; testing first keeps the unsigned
        // subtraction from wrapping. With 5 entries and position 3, Skip(4) finds 2 left, moves to
        // 5 and returns S_FALSE.
        const size_t left = position_ < size ? size - position_ : 0;
        position_ += std::min<size_t>(count, left);
        return count > left ? S_FALSE : S_OK;
    }
    HRESULT Reset() override {
        std::lock_guard guard(lock_);
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        std::lock_guard guard(lock_);
        // The copy starts at the current position and then moves independently, but it walks the
        // same live list and also keeps the collection alive.
        return ServerEnumerator::CreateInstance(IEnumVARIANT::iid, reinterpret_cast<void**>(copy), owner_.p,
                                                list_, position_);
    }

private:
    CComPtr<IKvServers> owner_;
    std::shared_ptr<ServerList> list_;
    std::mutex lock_;
    size_t position_;
};

// The state of the instrument bound to `entry`; null when it has none.
bool HoldsWait(IKvServerEx* entry) {
    CComPtr<IDispatch> dispatch = StartedDispatch(entry);
    if (!dispatch) return false;
    CComPtr<Tavrick::IInstrument> instrument;
    if (FAILED(dispatch->QueryInterface(Tavrick::IInstrument::iid, reinterpret_cast<void**>(&instrument))) ||
        !instrument)
        return false;
    LONG state = -1;
    // A failed read leaves no state to wait for: it must not hold the wait.
    if (FAILED(instrument->get_State(&state))) return false;
    return state == Tavrick::IS_UNINITIALIZED || state == Tavrick::IS_INITIALIZING;
}

}  // namespace

CComPtr<IDispatch> StartedDispatch(IUnknown* entry) {
    CComQIPtr<IKvServerEx> server(entry);
    VARIANT_BOOL active = VARIANT_FALSE;
    // An automation true is -1, so the test is against VARIANT_FALSE and accepts other non-zero
    // values as active.
    if (!server || FAILED(server->get_ActiveState(&active)) || active == VARIANT_FALSE) return nullptr;
    CComQIPtr<IKvServerSetup> setup(entry);
    CComPtr<IDispatch> dispatch;
    if (!setup || FAILED(setup->get_DispatchObject(&dispatch))) return nullptr;
    return dispatch;
}

void ServerList::Append(IKvServerEx* server) {
    std::lock_guard guard(lock_);
    entries_.emplace_back(server);
}

LONG ServerList::Count() const {
    std::lock_guard guard(lock_);
    return static_cast<LONG>(entries_.size());
}

CComPtr<IKvServerEx> ServerList::At(size_t position) const {
    std::lock_guard guard(lock_);
    // The reference is copied while the lock is held, so the entry outlives a TakeAll that runs
    // right after.
    return position < entries_.size() ? entries_[position] : CComPtr<IKvServerEx>();
}

std::vector<CComPtr<IKvServerEx>> ServerList::Snapshot() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::vector<CComPtr<IKvServerEx>> ServerList::TakeAll() {
    std::lock_guard guard(lock_);
    // The vector is moved out and left empty in one locked step, so an entry is handed to one
    // caller even if two threads take at once.
    return std::exchange(entries_, {});
}

void KvServers::FinalRelease() { Clear(); }

HRESULT KvServers::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    *count = list_->Count();
    return S_OK;
}

HRESULT KvServers::Add(IKvServerEx* server) {
    return QuorError::RunComMethod(KV_SERVERS_METHOD("Add"), [&] {
        DBC_CHECK_TEXT(server != nullptr, E_INVALIDARG, "pServer != NULL");
        list_->Append(server);
    });
}

bool KvServers::AllSettled() const {
    // A fresh snapshot for each poll includes entries added during the wait, because Add does not
    // take clear_lock_.
    for (const auto& entry : list_->Snapshot())
        if (HoldsWait(entry)) return false;
    return true;
}

bool KvServers::AnyStarted() const {
    for (const auto& entry : list_->Snapshot())
        if (StartedDispatch(entry)) return true;
    return false;
}

HRESULT KvServers::Clear() {
    // The lock is recursive, so a call back into Clear on the same thread does not deadlock, while
    // other threads queue behind the whole wait.
    std::lock_guard guard(clear_lock_);
    try {
        const DWORD start = GetTickCount();
        DWORD now = start;
        bool settled = false;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x00000010 gives 32 ms. A limit of 0 skips the loop, leaves settled false and logs the
        // timeout text.
        while (!settled && static_cast<DWORD>(now - start) < waits_.settle_limit_ms) {
            settled = AllSettled();
            if (!settled) {
                Sleep(waits_.poll_ms);
                now = GetTickCount();
            }
        }
        // The pause gives started instruments time to finish; where none is
        // started there is nothing to wait for, and a stop must not linger.
        if (AnyStarted()) Sleep(waits_.final_pause_ms);
        QuorError::CentralLogWrite(1, settled ? "KvServers::Clear() - All instruments were initialized before cleanup."
                                              : "KvServers::Clear() - TIMED OUT before cleanup!");
        // The returned vector is a temporary that dies at the end of this statement, after the
        // list's lock is released. Entry destructors can therefore use the list without
        // deadlocking, and the "done" record follows the releases.
        list_->TakeAll();
        QuorError::CentralLogWrite(1, "KvServers::Clear() - cleanup done.");
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The executive never removes or finds by name: these leave the list as it is.
HRESULT KvServers::RemoveItem(LONG) { return S_OK; }
HRESULT KvServers::RemoveObject(IKvServerEx*) { return S_OK; }
HRESULT KvServers::FindByName(BSTR, IKvServerEx**) { return S_OK; }

HRESULT KvServers::FindByLogicalIndex(LONG index, IKvServerEx** item) {
    return QuorError::RunComMethod(KV_SERVERS_METHOD("FindByLogicalIndex"), [&]() -> HRESULT {
        DBC_CHECK_TEXT(item != nullptr, E_POINTER, "ppItem != NULL");
        *item = nullptr;
        for (const auto& ptrServer : list_->Snapshot()) {
            LONG nItemSuffix = -1;
            DBC_CHECK_HRESULT_TEXT(ptrServer->get_LogicalIndex(&nItemSuffix),
                                   "ptrServer->get_LogicalIndex( &nItemSuffix )");
            // The first match in insertion order wins if an index occurs twice.
            if (nItemSuffix == index) return ptrServer.CopyTo(item);
        }
        // S_FALSE passes a SUCCEEDED test, so callers must also check the returned pointer, which
        // is null here.
        return S_FALSE;
    });
}

HRESULT KvServers::get_Item(LONG item, IKvServerEx** server) {
    if (!server) return E_POINTER;
    // Positions are 1-based; 0 and below select the first entry.
    const size_t position = item > 1 ? static_cast<size_t>(item) - 1 : 0;
    // A position past the end, including any request on an empty collection, yields null and so
    // E_FAIL; item 3 reads position 2.
    CComPtr<IKvServerEx> entry = list_->At(position);
    if (!entry) return E_FAIL;
    *server = entry.Detach();
    return S_OK;
}

HRESULT KvServers::get__NewEnum(IUnknown** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    // Passing the shared list instead of a snapshot lets the enumerator see later additions and a
    // Clear.
    return ServerEnumerator::CreateInstance(IUnknown::iid, reinterpret_cast<void**>(enumerator),
                                            static_cast<IKvServers*>(this), list_, size_t{0});
}

}  // namespace quor::remote
