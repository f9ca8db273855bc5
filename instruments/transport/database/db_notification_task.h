#pragma once
// The "Db Notification" thread: tells the observers of types 0x10 to 0x80
// of database changes, in the order they were posted, without the database
// lock.
#include <deque>

#include "platform/win/sync.h"
#include "platform/win/wintypes.h"

class DbObjectInfo;

class DbNotificationTask {
public:
    // The thread ends once `stop_event` (its owner's) is set, after the
    // notifications in hand.
    explicit DbNotificationTask(HANDLE stop_event);
    DbNotificationTask(const DbNotificationTask&) = delete;
    DbNotificationTask& operator=(const DbNotificationTask&) = delete;
    // Sets the stop event and waits for the thread however long it takes, so
    // that nothing is freed under it; notifications still queued are destroyed.
    virtual ~DbNotificationTask();

    // Takes the record and its argument.
    void Post(DbObjectInfo* info);
    // True when the thread ended within `milliseconds`.
    bool WaitForEnd(DWORD milliseconds) const;
    HANDLE GetThread() const { return thread_; }

private:
    DWORD Run();
    DbObjectInfo* Take();
    static void Deliver(DbObjectInfo* info);
    static void Destroy(DbObjectInfo* info);

    CRITICAL_SECTION queue_lock_;
    std::deque<DbObjectInfo*> queue_;
    HANDLE wake_;
    HANDLE stop_;
    HANDLE thread_ = nullptr;
};
