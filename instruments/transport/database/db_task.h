#pragma once
// A database worker thread over a queue: it wakes when an item is posted, at
// least every 1000 ms, and at once on RequestStop, then ends after the items
// in hand. What is still queued when it ends is discarded. One mutex guards
// the queue, the item in hand and the stop and end flags; waiters wait on its
// condition variables only.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/thread.h"
#include "platform/win/wintypes.h"

template <class Item>
class DbTask {
public:
    DbTask(const DbTask&) = delete;
    DbTask& operator=(const DbTask&) = delete;
    // The derived task has joined its thread already (Join).
    virtual ~DbTask() = default;

    // Takes the item.
    void Post(Item* item) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            queue_.push_back(item);
            wake = wake_holds_ == 0;
        }
        if (wake) woken_.notify_one();
    }
    // While held, a post only queues its item; the thread is woken once, at
    // the end of the last hold, for all of them, in the order they came. A
    // thread that wakes meanwhile (its interval, a stop) still handles them.
    void HoldWakes() {
        std::lock_guard<std::mutex> hold(mutex_);
        ++wake_holds_;
    }
    void ReleaseWakes() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            wake = --wake_holds_ == 0 && !queue_.empty();
        }
        if (wake) woken_.notify_one();
    }
    // Wakes the thread to end after the items in hand.
    void RequestStop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        woken_.notify_one();
    }
    // True when the thread ended within `milliseconds`.
    bool WaitForEnd(DWORD milliseconds) const {
        std::unique_lock<std::mutex> hold(mutex_);
        return settled_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return ended_; });
    }

protected:
    static constexpr DWORD kWakeInterval = 1000;

    DbTask() = default;
    // Called at the end of the derived constructor, once Handle can run.
    void Start(std::string name) {
        thread_ = std::thread([this, name = std::move(name)] {
            quor::win::set_thread_name(name);
            Run();
        });
    }
    // Called by the derived destructor: stops the thread and waits for it
    // however long it takes, so that nothing is freed under it.
    void Join() {
        RequestStop();
        if (thread_.joinable()) thread_.join();
        std::deque<Item*> left;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            left.swap(queue_);
        }
        for (Item* item : left) Discard(item);
    }

    // Discards the queued items that `pred` picks and, unless called from
    // the task's own thread, waits until no item it picks is in hand: the
    // thread takes an item under the same lock, so none slips between.
    template <class Pred>
    void Withdraw(Pred pred) {
        std::vector<Item*> withdrawn;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            for (auto it = queue_.begin(); it != queue_.end();) {
                if (!pred(*it)) {
                    ++it;
                    continue;
                }
                withdrawn.push_back(*it);
                it = queue_.erase(it);
            }
            if (std::this_thread::get_id() != task_thread_)
                settled_.wait(hold, [&] { return in_hand_ == nullptr || !pred(in_hand_); });
        }
        for (Item* item : withdrawn) Discard(item);
    }

    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}
    // Handles one item; must not throw. The task discards it afterwards.
    virtual void Handle(Item* item) = 0;
    // Frees an item, handled or not.
    virtual void Discard(Item* item) = 0;

private:
    void Run() {
        OnThreadStart();
        std::unique_lock<std::mutex> hold(mutex_);
        task_thread_ = std::this_thread::get_id();
        bool stopping = false;
        while (!stopping) {
            woken_.wait_for(hold, std::chrono::milliseconds(kWakeInterval), [&] { return stop_ || !queue_.empty(); });
            // Whatever was posted before the stop is handled.
            stopping = stop_;
            while (!queue_.empty()) HandleFirst(hold);
        }
        hold.unlock();
        OnThreadEnd();
        hold.lock();
        ended_ = true;
        settled_.notify_all();
    }
    // The item stays in hand, and alive, until Handle has returned.
    void HandleFirst(std::unique_lock<std::mutex>& hold) {
        Item* item = queue_.front();
        queue_.pop_front();
        in_hand_ = item;
        hold.unlock();
        Handle(item);
        hold.lock();
        in_hand_ = nullptr;
        settled_.notify_all();
        hold.unlock();
        Discard(item);
        hold.lock();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    // Told when an item leaves the hand and when the thread ends.
    mutable std::condition_variable settled_;
    std::deque<Item*> queue_;
    Item* in_hand_ = nullptr;
    int wake_holds_ = 0;
    bool stop_ = false;
    bool ended_ = false;
    std::thread::id task_thread_;
    std::thread thread_;
};
