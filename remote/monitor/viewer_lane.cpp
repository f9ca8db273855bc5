/*
 * Delivers a monitor's records to one viewer through a queue and a thread of its own, so that a
 * slow viewer delays neither the producers nor other viewers. Take queues a group or drops it,
 * Run's thread waits in WaitUntilDue and hands the queue to FireQueued, and End stops it for good.
 * lock_ guards the queue, its counters and the flags, and is given up during calls to the viewer.
 */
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
        // at() throws if the record has fewer than two bytes, so whoever makes such a record has
        // to supply both.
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
    // Without its array the event is skipped; the records after it are still fired.
    if (has_array && !array) return;
    Call(sink, record, array);
    if (array) SafeArrayDestroy(array);
}

}  // namespace

// The thread keeps the module loaded: it may still be calling a viewer
// after the monitor is gone.
std::shared_ptr<ViewerLane> ViewerLane::Start(CComPtr<IUnknown> sink) {
    auto lane = std::make_shared<ViewerLane>(std::move(sink));
    // Taken before the thread exists, and given back by Run at its end or below if no thread could
    // be started.
    quor::com::LockModule();
    try {
        std::thread(&ViewerLane::Run, lane).detach();
    } catch (const std::system_error&) {
        quor::com::UnlockModule();
        return nullptr;
    }
    return lane;
}

// `bytes` and `ends` must equal what payload_bytes() and ends_a_message() give over the group,
// because FireQueued subtracts those again from unsigned counters. A group is taken whole or not
// at all: with 4095 records queued, one of three is dropped, while a later one of a single record
// still fits.
void ViewerLane::Take(const Group& group, std::size_t bytes, std::size_t ends) {
    bool wake = false;
    {
        std::lock_guard hold(lock_);
        if (ended_) return;
        if (queued_records_ + group->size() > kMaxQueuedRecords || queued_bytes_ + bytes > kMaxQueuedBytes) {
            if (!dropping_)
                OutputDebugStringA("Wendril: a viewer's queue is full; its new records are dropped until it "
                                   "catches up\n");
            dropping_ = true;
            return;
        }
        dropping_ = false;
        queue_.push_back(group);
        queued_records_ += group->size();
        queued_bytes_ += bytes;
        ends_queued_ += ends;
        // Without an end in the group, a thread that is already waiting for a due time is left to
        // sleep on.
        wake = ends > 0 || idle_;
    }
    if (wake) wake_.notify_one();
}

// Does not wait for the thread, which may be inside a call to the viewer; it stops after that
// call.
void ViewerLane::End() {
    std::deque<Group> dropped;  // freed outside the lock
    {
        std::lock_guard hold(lock_);
        ended_ = true;
        dropped.swap(queue_);
        queued_records_ = queued_bytes_ = ends_queued_ = 0;
    }
    wake_.notify_one();
}

bool ViewerLane::WaitUntilDue(std::unique_lock<std::mutex>& hold, std::chrono::steady_clock::time_point due) {
    using Clock = std::chrono::steady_clock;
    // An end in the queue makes it due at once. Otherwise the first record after an idle time
    // starts a hold of kHoldRecords, and an empty queue waits without limit, with idle_ telling
    // Take to wake it for any record.
    while (!ended_ && ends_queued_ == 0) {
        if (due != Clock::time_point::max()) {
            if (wake_.wait_until(hold, due) == std::cv_status::timeout) break;
        } else if (!queue_.empty()) {
            due = Clock::now() + kHoldRecords;
        } else {
            idle_ = true;
            wake_.wait(hold);
            idle_ = false;
        }
    }
    return !ended_;
}

void ViewerLane::FireQueued(std::unique_lock<std::mutex>& hold) {
    auto* const sink = static_cast<IDispatch*>(sink_.p);
    while (!ended_ && !queue_.empty()) {
        Group group = std::move(queue_.front());
        queue_.pop_front();
        // Subtracted before the lock is first given up: End may zero the counters during a call,
        // and subtracting afterwards would wrap them round.
        queued_records_ -= group->size();
        for (const MonitorRecord& record : *group) {
            queued_bytes_ -= record.payload_bytes();
            if (record.ends_a_message()) --ends_queued_;
        }
        for (const MonitorRecord& record : *group) {
            if (ended_) break;
            hold.unlock();
            Fire(sink, record);
            hold.lock();
        }
        hold.unlock();
        group.reset();  // its records go before the lock is taken again
        hold.lock();
    }
}

// After a delivery the records that follow it are held a while: the next
// message's end usually takes them along.
void ViewerLane::Run(std::shared_ptr<ViewerLane> self) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock hold(self->lock_);
    Clock::time_point due = Clock::time_point::max();
    while (self->WaitUntilDue(hold, due)) {
        // Noted before firing, which empties the queue. A hold that ran out with nothing queued
        // sets no new one, and the thread goes idle.
        const bool delivered = !self->queue_.empty();
        self->FireQueued(hold);
        due = delivered ? Clock::now() + kHoldRecords : Clock::time_point::max();
    }
    hold.unlock();
    self->sink_.Release();  // the viewer is let go here, never while it is called
    // The lane must be gone before the module is unlocked, as its destructor is code of this
    // module.
    self.reset();
    quor::com::UnlockModule();
}

}  // namespace quor::remote
