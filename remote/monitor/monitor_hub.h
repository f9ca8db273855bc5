#pragma once
// What the monitor hands its viewers: each record goes to the queue of
// every viewer connected to its connection point, and each viewer is called
// from a thread of its own (viewer_lane.h), so that a viewer that stalls
// slows neither the others nor the executive. A viewer's queue starts when
// it connects and ends when it goes or the monitor does.
//
// The lanes outlive the COM object while they still run: a viewer may drop
// the object's last reference from inside an event, on its own lane, which
// then leaves its loop after that event; no lane is ever waited for.
//
// The ends of program messages are also counted for watchers in this
// process (IWendrilMessageEnds), and told on the thread that reports them:
// a watcher does not wait for any lane, and is never dropped from.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

    // Ends the viewers' lanes, each after the record it is firing, if any;
    // the records still queued are dropped, and no viewer is waited for.
    void Stop();

    quor::com::ConnectionPoint& Point() { return point_; }

    // The object lock, which guards the monitor object's state and keeps
    // the records of its callers in order.
    std::recursive_mutex& Lock() { return lock_; }
    // Whether a viewer is connected: the point answers without its lock,
    // so a caller may ask it before it takes the object lock.
    bool ViewerConnected() const { return point_.connected(); }
    // Under the object lock: queues the records together for each viewer,
    // or none of them where they do not fit. Never waits for a viewer.
    void Queue(std::vector<MonitorRecord> records);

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
    // A viewer's lane starts when it connects and ends when it goes.
    HRESULT connection_made(const IID& point, DWORD cookie) override;
    HRESULT connection_ended(const IID& point, DWORD cookie) override;
    CComPtr<IUnknown> SinkOf(DWORD cookie);

    std::recursive_mutex lock_;
    quor::com::ConnectionPoint point_;
    // The lanes by connection, under a lock of their own, which a caller
    // holds only while it hands its records over.
    std::mutex lanes_lock_;
    std::map<DWORD, std::shared_ptr<ViewerLane>> lanes_;
    bool lanes_open_ = true;
    // The ends are counted apart: a woken watcher waits neither for the
    // object lock nor for a lane.
    std::atomic<int> watchers_{0};
    quor::win::CountWord ends_;
};

}  // namespace quor::remote
