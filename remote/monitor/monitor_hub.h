#pragma once
// The monitor's queue of records and the worker thread that hands them to
// the viewers connected to its connection point, each of which is called
// on a lane of its own (viewer_lane.h): a viewer that stalls slows no one.
//
// The hub outlives the COM object while the worker still runs. A viewer may
// drop the object's last reference from inside an event, on its lane: the
// worker is waited for then (it never calls a viewer), the lanes are not.
//
// The queue is bounded (kMaxQueuedRecords records, kMaxQueuedBytes of
// payload), as each viewer's lane is. A group of records that does not fit
// (one call's records: a response and its new line, a device trigger's
// three) is dropped whole, newest first: what is queued already is fired,
// in order, and the state a dropped record carried stays readable through
// IKvMonitoring.
//
// The worker is woken at once only for the end of a program message (a new
// line) or a clear. Other records wait for the next end, or for at most
// kHoldRecords: a program message's records then reach the viewers in one
// wake of the worker, not one each, and a viewer sees a status change at
// most that much later.
//
// The ends of program messages are also counted for watchers in this
// process (IWendrilMessageEnds), and told on the thread that reports them:
// a watcher does not wait for the worker, and is never dropped from.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/win/count_word.h"
#include "remote/monitor/monitor_record.h"
#include "remote/monitor/viewer_lane.h"

namespace quor::remote {

class MonitorHub : public quor::com::ConnectionEvents {
public:
    // `container` is the COM object that owns the connection point.
    explicit MonitorHub(IConnectionPointContainer* container);
    ~MonitorHub();
    MonitorHub(const MonitorHub&) = delete;
    MonitorHub& operator=(const MonitorHub&) = delete;

    // Starts the worker, which holds `self` until it ends.
    static void Start(const std::shared_ptr<MonitorHub>& self);
    // Ends the worker and the viewers' lanes, each after the call under
    // way, if any; the records still queued are dropped. Waits for the
    // worker, never for a viewer.
    void Stop();

    quor::com::ConnectionPoint& Point() { return point_; }

    // The object lock, which guards the monitor object's state and keeps
    // the records of its callers in order.
    std::recursive_mutex& Lock() { return lock_; }
    // Whether a viewer is connected: the point answers without its lock,
    // so a caller may ask it before it takes the object lock.
    bool ViewerConnected() const { return point_.connected(); }
    // Under the object lock: queues the records together, or none of them
    // when they do not fit. Never waits for the worker.
    bool Queue(std::vector<MonitorRecord> records);

    // The watchers of the ends: how many there are, and the ends counted.
    void Watch() { ++watchers_; }
    // False when none watches.
    bool Unwatch();
    bool Watched() const { return watchers_.load() > 0; }
    std::uint64_t EndsTold() const { return ends_.count(); }
    // Counts an end and wakes the watchers that wait for it.
    void TellEnd() { ends_.add(); }
    // Whether `count` ends in all were told within `bound`; the count told
    // in `told`.
    bool WaitForEnds(std::uint64_t count, std::chrono::milliseconds bound, std::uint64_t* told) {
        return ends_.wait_for(count, bound, told);
    }

private:
    static void Run(std::shared_ptr<MonitorHub> self);
    // With the queue lock held: waits until the records are due, or until
    // `due` when it is not the end of time. False once the hub stops.
    bool WaitUntilDue(std::unique_lock<std::mutex>& hold, std::chrono::steady_clock::time_point due);
    // Hands every group queued to the viewers' lanes.
    void FireQueued(std::unique_lock<std::mutex>& hold);

    // A viewer's lane starts when it connects and ends when it goes.
    HRESULT connection_made(const IID& point, DWORD cookie) override;
    HRESULT connection_ended(const IID& point, DWORD cookie) override;
    CComPtr<IUnknown> SinkOf(DWORD cookie);

    std::recursive_mutex lock_;
    // The queue has a lock of its own, which the worker takes and the
    // object's callers leave before they wake it: a woken worker never
    // waits for a caller that is still inside the object.
    std::mutex queue_lock_;
    std::condition_variable wake_;
    std::deque<ViewerLane::Group> queue_;
    std::size_t queued_records_ = 0;
    std::size_t queued_bytes_ = 0;
    std::size_t ends_queued_ = 0;  // records that wake the worker at once
    bool worker_idle_ = false;     // waiting with no time set: any record wakes it
    bool running_ = true;
    bool dropping_ = false;
    quor::com::ConnectionPoint point_;
    std::thread worker_;
    // The lanes by connection, under a lock of their own: the worker takes
    // it with the queue's let go.
    std::mutex lanes_lock_;
    std::map<DWORD, std::shared_ptr<ViewerLane>> lanes_;
    bool lanes_open_ = true;
    // The ends are counted apart: a woken watcher waits neither for the
    // object lock nor for the queue's.
    std::atomic<int> watchers_{0};
    quor::win::CountWord ends_;
};

}  // namespace quor::remote
