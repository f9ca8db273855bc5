#pragma once
// One viewer's delivery: its queue of the monitor's records and the thread
// that fires them to it, so that a viewer that stalls (a stopped process, a
// slow terminal) holds back no one but itself: neither the other viewers (a
// client that waits for the ends of its messages is one) nor the executive,
// which queues without waiting for any viewer.
//
// The queue is bounded (kMaxQueuedRecords records, kMaxQueuedBytes of
// payload). A group of records that does not fit (one call's records: a
// response and its new line, a device trigger's three) is dropped whole,
// newest first, for this viewer alone: what is queued already is fired, in
// order, and the viewer takes records again once it has caught up.
//
// The thread is woken at once only for the end of a program message (a new
// line) or a clear. Other records wait for the next end, or for at most
// kHoldRecords: a program message's records then reach the viewer in one
// wake of the thread, not one each, and a viewer sees a status change at
// most that much later.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/com_ptr.h"
#include "remote/monitor/monitor_record.h"

namespace quor::remote {

class ViewerLane {
public:
    // One call's records, shared by the queues of all viewers.
    using Group = std::shared_ptr<const std::vector<MonitorRecord>>;

    explicit ViewerLane(CComPtr<IUnknown> sink) : sink_(std::move(sink)) {}
    ViewerLane(const ViewerLane&) = delete;
    ViewerLane& operator=(const ViewerLane&) = delete;

    // A lane whose thread calls `sink` (the point's interface); null when
    // no thread can be made.
    static std::shared_ptr<ViewerLane> Start(CComPtr<IUnknown> sink);
    // Queues the group (its payload `bytes`, `ends` of its records end a
    // message), or drops it when it does not fit. Never waits for the viewer.
    void Take(const Group& group, std::size_t bytes, std::size_t ends);
    // The lane ends after the record it is firing, if any: what is queued
    // is dropped, and its thread lets go of the viewer. Never waits for it.
    void End();

private:
    static void Run(std::shared_ptr<ViewerLane> self);
    // With the lock held: waits until the records are due, or until `due`
    // when it is not the end of time. False once the lane ends.
    bool WaitUntilDue(std::unique_lock<std::mutex>& hold, std::chrono::steady_clock::time_point due);
    // Fires every group queued, the ones queued meanwhile too.
    void FireQueued(std::unique_lock<std::mutex>& hold);

    CComPtr<IUnknown> sink_;  // touched by the lane's thread alone once it runs
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Group> queue_;
    std::size_t queued_records_ = 0;
    std::size_t queued_bytes_ = 0;
    std::size_t ends_queued_ = 0;  // records that wake the thread at once
    bool idle_ = false;            // waiting with no time set: any record wakes it
    bool ended_ = false;
    bool dropping_ = false;
};

}  // namespace quor::remote
