/*
 * Keeps one lane per connection cookie and gives each lane the records queued while it is in the
 * map. Connection callbacks add and remove lanes, and Stop empties the map for good. lanes_lock_
 * guards the map and lanes_open_, but End is called after it is released.
 */
#include "remote/monitor/monitor_hub.h"

namespace quor::remote {

// The hub keeps the module loaded while the object lives; each lane keeps
// it while its thread runs.
MonitorHub::MonitorHub(IConnectionPointContainer* container) : point_(container, _IKvMonitoringEvents::iid, this) {
    quor::com::LockModule();
}

MonitorHub::~MonitorHub() {
    Stop();
    quor::com::UnlockModule();
}

void MonitorHub::Stop() {
    std::map<DWORD, std::shared_ptr<ViewerLane>> ended;
    {
        std::lock_guard hold(lanes_lock_);
        // Cleared under the same lock as the swap, so a connection made meanwhile is either in
        // ended or refused.
        lanes_open_ = false;
        ended.swap(lanes_);
    }
    for (auto& [cookie, lane] : ended) lane->End();
}

CComPtr<IUnknown> MonitorHub::SinkOf(DWORD cookie) {
    CComPtr<IEnumConnections> connections;
    if (FAILED(point_.EnumConnections(&connections))) return nullptr;
    CComPtr<IUnknown> found;
    CONNECTDATA data{};
    while (!found && connections->Next(1, &data, nullptr) == S_OK) {
        if (data.dwCookie == cookie) found = data.pUnk;
        // Next returns an added reference; found holds its own.
        data.pUnk->Release();
    }
    return found;
}

HRESULT MonitorHub::connection_made(const IID&, DWORD cookie) {
    CComPtr<IUnknown> sink = SinkOf(cookie);
    if (!sink) return S_OK;  // gone again already
    std::lock_guard hold(lanes_lock_);
    if (!lanes_open_) return S_OK;  // stopped: nothing is fired any more
    std::shared_ptr<ViewerLane> lane = ViewerLane::Start(std::move(sink));
    if (!lane) return E_OUTOFMEMORY;
    lanes_[cookie] = std::move(lane);
    return S_OK;
}

HRESULT MonitorHub::connection_ended(const IID&, DWORD cookie) {
    std::shared_ptr<ViewerLane> lane;
    {
        std::lock_guard hold(lanes_lock_);
        auto found = lanes_.find(cookie);
        // Stop may already have taken the lane, or none was started.
        if (found == lanes_.end()) return S_OK;
        lane = std::move(found->second);
        lanes_.erase(found);
    }
    lane->End();
    return S_OK;
}

void MonitorHub::Queue(std::vector<MonitorRecord> records) {
    std::size_t bytes = 0;
    std::size_t ends = 0;
    for (const MonitorRecord& record : records) {
        bytes += record.payload_bytes();
        ends += record.ends_a_message() ? 1 : 0;
    }
    // The lanes share one read-only group, so payloads aren't copied per viewer; the totals are
    // taken before this move empties records.
    const ViewerLane::Group group = std::make_shared<const std::vector<MonitorRecord>>(std::move(records));
    std::lock_guard hold(lanes_lock_);
    for (auto& [cookie, lane] : lanes_) lane->Take(group, bytes, ends);
}

bool MonitorHub::Unwatch() {
    // A failed exchange reloads count, so two callers racing at 1 get one true and one false,
    // never -1.
    for (int count = watchers_.load(); count > 0;)
        if (watchers_.compare_exchange_weak(count, count - 1)) return true;
    return false;
}

}  // namespace quor::remote
