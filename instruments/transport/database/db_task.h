#pragma once
// A database worker thread over a queue: it wakes when an item is posted, at
// least every 1000 ms, and at once on RequestStop (a stop event set directly
// is seen at the next wake-up), then ends after the items in hand. What is
// still queued when it ends is discarded.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/wintypes.h"

template <class Item>
class DbTask {
public:
    DbTask(const DbTask&) = delete;
    DbTask& operator=(const DbTask&) = delete;
    virtual ~DbTask() {
        // The derived task has joined its thread already (Join); this frees the rest.
        CloseHandle(thread_);
        DeleteCriticalSection(&queue_lock_);
    }

    // Takes the item.
    void Post(Item* item) {
        {
            quor::win::CriticalSectionLock hold(queue_lock_);
            queue_.push_back(item);
        }
        Wake();
    }
    // Sets the stop event and wakes the thread to see it at once.
    void RequestStop() {
        SetEvent(stop_);
        Wake();
    }
    // True when the thread ended within `milliseconds`.
    bool WaitForEnd(DWORD milliseconds) const { return WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0; }

protected:
    static constexpr DWORD kWakeInterval = 1000;

    explicit DbTask(HANDLE stop_event) : stop_(stop_event) {
        InitializeCriticalSection(&queue_lock_);
    }
    // Called at the end of the derived constructor, once Handle can run.
    void Start(std::string name) {
        thread_ = quor::win::start_thread(std::move(name), [this] { return Run(); });
    }
    // Called by the derived destructor: sets the stop event and waits for the
    // thread however long it takes, so that nothing is freed under it.
    void Join() {
        RequestStop();
        WaitForSingleObject(thread_, INFINITE);
        for (Item* item : queue_) Discard(item);
        queue_.clear();
    }

    // Discards the queued items that `pred` picks.
    template <class Pred>
    void DiscardIf(Pred pred) {
        quor::win::CriticalSectionLock hold(queue_lock_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (!pred(*it)) {
                ++it;
                continue;
            }
            Discard(*it);
            it = queue_.erase(it);
        }
    }

    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}
    // Handles one item and frees it; must not throw.
    virtual void Handle(Item* item) = 0;
    // Frees an item that was never handled.
    virtual void Discard(Item* item) = 0;

private:
    DWORD Run() {
        OnThreadStart();
        // The stop event is auto-reset: once the test has taken it, the items
        // in hand are handled and the loop ends.
        bool stopping = false;
        while (!stopping) {
            {
                std::unique_lock<std::mutex> hold(wake_mutex_);
                woken_.wait_for(hold, std::chrono::milliseconds(kWakeInterval), [&] { return wake_; });
                wake_ = false;
            }
            stopping = WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0;
            // Whatever was posted before the stop is handled.
            while (Item* item = Take()) Handle(item);
        }
        OnThreadEnd();
        return 0;
    }
    Item* Take() {
        quor::win::CriticalSectionLock hold(queue_lock_);
        if (queue_.empty()) return nullptr;
        Item* item = queue_.front();
        queue_.pop_front();
        return item;
    }

    // The task's own wake-up, so that a post wakes this thread only.
    void Wake() {
        {
            std::lock_guard<std::mutex> hold(wake_mutex_);
            wake_ = true;
        }
        woken_.notify_one();
    }

    CRITICAL_SECTION queue_lock_;
    std::deque<Item*> queue_;
    std::mutex wake_mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
    HANDLE stop_;
    HANDLE thread_ = nullptr;
};
