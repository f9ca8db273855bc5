#include "remote/monitor/monitor_hub.h"

#include <cstring>

#include "platform/com/safearray.h"
#include "platform/win/debug_output.h"

namespace quor::remote {

namespace {

// A new one-dimensional byte array with the bytes; null when it cannot be made.
SAFEARRAY* ByteArray(const std::vector<BYTE>& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array) return nullptr;
    void* data = nullptr;
    if (!bytes.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    return array;
}

// Calls one sink with the record's arguments; its answer is ignored.
void Call(IDispatch* sink, const MonitorRecord& record, SAFEARRAY* array) {
    switch (record.event) {
    case kEventRemoteState:
    case kEventLockoutState:
        quor::com::fire(sink, record.event, record.state);
        break;
    case kEventCommand:
    case kEventResponse:
        quor::com::fire(sink, record.event, array);
        break;
    case kEventCommandStatus:
    case kEventConfigDescription: {
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = record.text.m_str;  // lent for the call
        quor::com::fire(sink, record.event, text);
        break;
    }
    case kEventStatusBytes:
    case kEventEventStatus:
        quor::com::fire(sink, record.event, record.bytes.at(0), record.bytes.at(1));
        break;
    case kEventNewLine:
    case kEventClear:
        quor::com::fire(sink, record.event);
        break;
    }
}

}  // namespace

// The hub keeps the module loaded: its worker may still be leaving its loop
// after the object is gone.
MonitorHub::MonitorHub(IConnectionPointContainer* container) : point_(container, _IKvMonitoringEvents::iid) {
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
        queued_bytes_ = 0;
        ends_queued_ = 0;
    }
    wake_.notify_all();
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else
        worker_.join();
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
    bool wake = false;
    {
        std::lock_guard hold(queue_lock_);
        if (queue_.size() + records.size() > kMaxQueuedRecords || queued_bytes_ + bytes > kMaxQueuedBytes) {
            if (!dropping_)
                OutputDebugStringA(
                    "Wendril: the monitor queue is full; new records are dropped until viewers catch up\n");
            dropping_ = true;
            return false;
        }
        dropping_ = false;
        for (MonitorRecord& record : records) queue_.push_back(std::move(record));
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
    while (running_ && !queue_.empty()) {
        const MonitorRecord record = std::move(queue_.front());
        queue_.pop_front();
        queued_bytes_ -= record.payload_bytes();
        if (EndsAMessage(record)) --ends_queued_;
        hold.unlock();
        Fire(record);
        hold.lock();
    }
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

void MonitorHub::Fire(const MonitorRecord& record) {
    const bool has_array = record.event == kEventCommand || record.event == kEventResponse;
    SAFEARRAY* array = has_array ? ByteArray(record.bytes) : nullptr;
    if (has_array && !array) return;
    // The viewers connected now, each taken with a reference under the
    // point's lock and called outside it.
    const std::size_t count = point_.sinks().size();
    for (std::size_t i = 0; i < count; ++i) {
        const CComPtr<IUnknown> sink = point_.sink_at(i);
        if (!sink) break;
        Call(static_cast<IDispatch*>(sink.p), record, array);
    }
    if (array) SafeArrayDestroy(array);
}

}  // namespace quor::remote
