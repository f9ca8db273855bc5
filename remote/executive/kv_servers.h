#pragma once
// The collection of server entries (KvServers): an ordered list of
// IKvServerEx references in insertion order, looked up by logical index and
// enumerated by the resource provider, the executive's own commands and the
// clients of the main object's RemoteServers.
//
// Clear waits (the collection's lock held throughout) until no bound
// instrument reports "uninitialised" or "initialising", polling every 100 ms
// for at most 120000 ms, then always pauses 2500 ms more before it releases
// the entries; the final release runs Clear too. SetClearWaits shortens the
// waits for tests.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/object.h"
#include "remote/executive/executive_interfaces.h"

namespace quor::remote {

struct ClearWaits {
    DWORD settle_limit_ms = 120000;
    DWORD poll_ms = 100;
    DWORD final_pause_ms = 2500;
};

// The list an enumerator walks together with the collection: entries are
// read by position under the list's lock, so an enumerator that overlaps
// Clear sees the shortened list and never touches a released entry.
class ServerList {
public:
    void Append(MorvaneLib::IKvServerEx* server);
    LONG Count() const;
    // The entry at 0-based `position` with a reference added, or null past the end.
    CComPtr<MorvaneLib::IKvServerEx> At(size_t position) const;
    std::vector<CComPtr<MorvaneLib::IKvServerEx>> Snapshot() const;
    // Takes every entry out; the caller releases them outside the lock.
    std::vector<CComPtr<MorvaneLib::IKvServerEx>> TakeAll();

private:
    mutable std::mutex lock_;
    std::vector<CComPtr<MorvaneLib::IKvServerEx>> entries_;
};

// The dispatch object of a started entry, or null. An entry that is not
// started is not asked: its DispatchObject fails by design and records the
// failure in the exception log, which a walk over the entries must not do.
CComPtr<IDispatch> StartedDispatch(IUnknown* entry);

class KvServers : public quor::com::ComObject<KvServers, MorvaneLib::IKvServers, ISupportErrorInfo> {
public:
    void FinalRelease();

    HRESULT get_Count(LONG* count) override;
    HRESULT Add(MorvaneLib::IKvServerEx* server) override;
    HRESULT Clear() override;
    HRESULT RemoveItem(LONG item) override;
    HRESULT RemoveObject(MorvaneLib::IKvServerEx* server) override;
    HRESULT FindByName(BSTR name, MorvaneLib::IKvServerEx** item) override;
    HRESULT FindByLogicalIndex(LONG index, MorvaneLib::IKvServerEx** item) override;
    HRESULT get_Item(LONG item, MorvaneLib::IKvServerEx** server) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

    void SetClearWaits(const ClearWaits& waits) noexcept { waits_ = waits; }

private:
    // True when every bound instrument has left its initialisation.
    bool AllSettled() const;
    bool AnyStarted() const;

    std::shared_ptr<ServerList> list_ = std::make_shared<ServerList>();
    std::recursive_mutex clear_lock_;
    ClearWaits waits_;
};

}  // namespace quor::remote
