#pragma once
// One viewer's delivery: the records the monitor fires reach the viewer on
// a thread of the viewer's own, so that a viewer that stalls (a stopped
// process, a slow terminal) holds back no one but itself: neither the
// other viewers (a client that waits for the ends of its messages is one)
// nor the executive, which never waits for a viewer.
//
// What waits for a viewer is bounded as the monitor's queue is
// (kMaxQueuedRecords records, kMaxQueuedBytes of payload): a group of
// records that does not fit is dropped whole for that viewer alone, and
// the viewer takes records again once it has caught up.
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
    // One call's records, shared by the lanes of all viewers.
    using Group = std::shared_ptr<const std::vector<MonitorRecord>>;

    explicit ViewerLane(CComPtr<IUnknown> sink) : sink_(std::move(sink)) {}
    ViewerLane(const ViewerLane&) = delete;
    ViewerLane& operator=(const ViewerLane&) = delete;

    // A lane whose thread calls `sink` (the point's interface); null when
    // no thread can be made.
    static std::shared_ptr<ViewerLane> Start(CComPtr<IUnknown> sink);
    // Queues the group, or drops it when it does not fit. Never waits for
    // the viewer.
    void Take(const Group& group);
    // The lane ends after the call under way, if any: what is queued is
    // dropped, and its thread lets go of the viewer.
    void End();

private:
    static void Run(std::shared_ptr<ViewerLane> self);
    // With the lock held: waits for the next group; null once ended.
    Group Next(std::unique_lock<std::mutex>& hold);
    bool Ended();

    CComPtr<IUnknown> sink_;  // touched by the lane's thread alone once it runs
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Group> queue_;
    std::size_t queued_records_ = 0;
    std::size_t queued_bytes_ = 0;
    bool ended_ = false;
    bool dropping_ = false;
};

}  // namespace quor::remote
