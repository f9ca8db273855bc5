#include "remote/monitor/monitor_hub.h"

#include "platform/win/debug_output.h"

namespace quor::remote {

// The hub keeps the module loaded: its worker may still be leaving its loop
// after the object is gone.
MonitorHub::MonitorHub(IConnectionPointContainer* container) : point_(container, _IKvMonitoringEvents::iid, this) {
    quor::com::LockModule();
}

MonitorHub::~MonitorHub() {
    if (worker_.joinable()) worker_.detach();  // only when Stop was never called
    quor::com::UnlockModule();
}

void MonitorHub::Start(const std::shared_ptr<MonitorHub>& self) {
    self->worker_ = std::thread(&MonitorHub::Run, self);
}

void MonitorHub::Stop() {
    {
        std::lock_guard hold(queue_lock_);
        running_ = false;
        queue_.clear();
        queued_records_ = 0;
        queued_bytes_ = 0;
        ends_queued_ = 0;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
    std::map<DWORD, std::shared_ptr<ViewerLane>> ended;
    {
        std::lock_guard hold(lanes_lock_);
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
        if (found == lanes_.end()) return S_OK;
        lane = std::move(found->second);
        lanes_.erase(found);
    }
    lane->End();
    return S_OK;
}

namespace {

bool EndsAMessage(const MonitorRecord& record) {
    return record.event == kEventNewLine || record.event == kEventClear;
}

}  // namespace

bool MonitorHub::Queue(std::vector<MonitorRecord> records) {
    std::size_t bytes = 0;
    std::size_t ends = 0;
    for (const MonitorRecord& record : records) {
        bytes += record.payload_bytes();
        ends += EndsAMessage(record) ? 1 : 0;
    }
    const std::size_t count = records.size();
    bool wake = false;
    {
        std::lock_guard hold(queue_lock_);
        if (queued_records_ + count > kMaxQueuedRecords || queued_bytes_ + bytes > kMaxQueuedBytes) {
            if (!dropping_)
                OutputDebugStringA(
                    "Wendril: the monitor queue is full; new records are dropped until viewers catch up\n");
            dropping_ = true;
            return false;
        }
        dropping_ = false;
        queue_.push_back(std::make_shared<const std::vector<MonitorRecord>>(std::move(records)));
        queued_records_ += count;
        queued_bytes_ += bytes;
        ends_queued_ += ends;
        wake = ends > 0 || worker_idle_;
    }
    if (wake) wake_.notify_one();
    return true;
}

bool MonitorHub::WaitUntilDue(std::unique_lock<std::mutex>& hold, std::chrono::steady_clock::time_point due) {
    using Clock = std::chrono::steady_clock;
    while (running_ && ends_queued_ == 0) {
        if (due != Clock::time_point::max()) {
            if (wake_.wait_until(hold, due) == std::cv_status::timeout) break;
        } else if (!queue_.empty()) {
            due = Clock::now() + kHoldRecords;
        } else {
            worker_idle_ = true;
            wake_.wait(hold);
            worker_idle_ = false;
        }
    }
    return running_;
}

void MonitorHub::FireQueued(std::unique_lock<std::mutex>& hold) {
    std::deque<ViewerLane::Group> groups;
    groups.swap(queue_);
    queued_records_ = queued_bytes_ = ends_queued_ = 0;
    hold.unlock();
    {
        std::lock_guard lanes(lanes_lock_);
        for (const ViewerLane::Group& group : groups)
            for (auto& [cookie, lane] : lanes_) lane->Take(group);
    }
    groups.clear();  // the records go before the queue's lock is taken again
    hold.lock();
}

void MonitorHub::Run(std::shared_ptr<MonitorHub> self) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock hold(self->queue_lock_);
    // After a delivery the records that follow it are held a while: the
    // next message's end usually takes them along.
    Clock::time_point due = Clock::time_point::max();
    while (self->WaitUntilDue(hold, due)) {
        const bool delivered = !self->queue_.empty();
        self->FireQueued(hold);
        due = delivered ? Clock::now() + kHoldRecords : Clock::time_point::max();
    }
}

bool MonitorHub::Unwatch() {
    for (int count = watchers_.load(); count > 0;)
        if (watchers_.compare_exchange_weak(count, count - 1)) return true;
    return false;
}

}  // namespace quor::remote
