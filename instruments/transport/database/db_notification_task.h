#pragma once
// The "Db Notification" thread: tells the observers of types 0x10 to 0x80
// of database changes, in the order they were posted, without the database
// lock.
#include "instruments/transport/database/db_task.h"

class DbObject;
class DbObjectInfo;

class DbNotificationTask : public DbTask<DbObjectInfo> {
public:
    DbNotificationTask();
    // Waits for the thread; notifications still queued are destroyed.
    ~DbNotificationTask() override { Join(); }

    // Takes the record and its argument.
    void Post(DbObjectInfo* info);
    // Drops what is queued for an object that leaves the database, and waits
    // for a delivery to it that the thread has taken (unless called from
    // inside it), so that the object may be destroyed right after.
    void Forget(const DbObject* object);

private:
    void OnThreadStart() override;
    void OnThreadEnd() override;
    void Handle(DbObjectInfo* info) override;
    void Discard(DbObjectInfo* info) override;

    bool joined_apartment_ = false;
};
