#pragma once
// The "Db Notification" thread: tells the observers of types 0x10 to 0x80
// of database changes, in the order they were posted, without the database
// lock.
#include "instruments/transport/database/db_task.h"

class DbObjectInfo;
class Subject;

class DbNotificationTask : public DbTask<DbObjectInfo> {
public:
    DbNotificationTask();
    // Waits for the thread; notifications still queued are destroyed.
    ~DbNotificationTask() override { Join(); }

    // Takes the record and its argument.
    void Post(DbObjectInfo* info);
    // Drops what is queued for a subject that goes (an object that leaves
    // the database), and waits for a delivery to it that the thread has
    // taken (unless called from inside it), so that the subject may be
    // destroyed right after.
    void Forget(const Subject* subject);

private:
    void OnThreadStart() override;
    void OnThreadEnd() override;
    void Handle(DbObjectInfo* info) override;
    void Discard(DbObjectInfo* info) override;

    bool joined_apartment_ = false;
};
