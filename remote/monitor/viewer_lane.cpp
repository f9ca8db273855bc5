#include "remote/monitor/viewer_lane.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "platform/com/connection_point.h"
#include "platform/com/object.h"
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

void Fire(IDispatch* sink, const MonitorRecord& record) {
    const bool has_array = record.event == kEventCommand || record.event == kEventResponse;
    SAFEARRAY* array = has_array ? ByteArray(record.bytes) : nullptr;
    if (has_array && !array) return;
    Call(sink, record, array);
    if (array) SafeArrayDestroy(array);
}

std::size_t PayloadBytes(const std::vector<MonitorRecord>& group) {
    std::size_t bytes = 0;
    for (const MonitorRecord& record : group) bytes += record.payload_bytes();
    return bytes;
}

}  // namespace

// The thread keeps the module loaded: it may still be calling a viewer
// after the monitor is gone.
std::shared_ptr<ViewerLane> ViewerLane::Start(CComPtr<IUnknown> sink) {
    auto lane = std::make_shared<ViewerLane>(std::move(sink));
    quor::com::LockModule();
    try {
        std::thread(&ViewerLane::Run, lane).detach();
    } catch (const std::system_error&) {
        quor::com::UnlockModule();
        return nullptr;
    }
    return lane;
}

void ViewerLane::Take(const Group& group) {
    const std::size_t bytes = PayloadBytes(*group);
    {
        std::lock_guard hold(lock_);
        if (ended_) return;
        if (queued_records_ + group->size() > kMaxQueuedRecords || queued_bytes_ + bytes > kMaxQueuedBytes) {
            if (!dropping_)
                OutputDebugStringA("Wendril: a viewer does not take its records; its new records are dropped "
                                   "until it catches up\n");
            dropping_ = true;
            return;
        }
        dropping_ = false;
        queue_.push_back(group);
        queued_records_ += group->size();
        queued_bytes_ += bytes;
    }
    wake_.notify_one();
}

void ViewerLane::End() {
    std::deque<Group> dropped;  // freed outside the lock
    {
        std::lock_guard hold(lock_);
        ended_ = true;
        dropped.swap(queue_);
        queued_records_ = queued_bytes_ = 0;
    }
    wake_.notify_one();
}

ViewerLane::Group ViewerLane::Next(std::unique_lock<std::mutex>& hold) {
    wake_.wait(hold, [this] { return ended_ || !queue_.empty(); });
    if (ended_) return nullptr;
    Group group = std::move(queue_.front());
    queue_.pop_front();
    queued_records_ -= group->size();
    queued_bytes_ -= PayloadBytes(*group);
    return group;
}

bool ViewerLane::Ended() {
    std::lock_guard hold(lock_);
    return ended_;
}

void ViewerLane::Run(std::shared_ptr<ViewerLane> self) {
    auto* const sink = static_cast<IDispatch*>(self->sink_.p);
    std::unique_lock hold(self->lock_);
    while (Group group = self->Next(hold)) {
        hold.unlock();
        for (const MonitorRecord& record : *group) {
            if (self->Ended()) break;
            Fire(sink, record);
        }
        group.reset();
        hold.lock();
    }
    hold.unlock();
    self->sink_.Release();  // the viewer is let go here, never while it is called
    self.reset();
    quor::com::UnlockModule();
}

}  // namespace quor::remote
