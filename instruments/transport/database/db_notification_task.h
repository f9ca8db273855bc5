#pragma once
// The "Db Notification" thread: tells the observers of types 0x10 to 0x80
// of database changes, in the order they were posted, without the database
// lock.
#include "instruments/transport/database/db_task.h"

class DbObjectInfo;

class DbNotificationTask : public DbTask<DbObjectInfo> {
public:
    explicit DbNotificationTask(HANDLE stop_event);
    // Waits for the thread; notifications still queued are destroyed.
    ~DbNotificationTask() override { Join(); }

    // Takes the record and its argument.
    void Post(DbObjectInfo* info);

private:
    void OnThreadStart() override;
    void OnThreadEnd() override;
    void Handle(DbObjectInfo* info) override;
    void Discard(DbObjectInfo* info) override;

    bool joined_apartment_ = false;
};
