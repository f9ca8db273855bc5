/*
 * Delivers queued change notifications on its own thread, which joins a multithreaded COM
 * apartment for the observers it calls. Each record names a subject, a type mask and an argument,
 * and both record and argument are destroyed through Discard.
 */
#include "instruments/transport/database/db_notification_task.h"

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_object_info.h"
#include "instruments/transport/database/task_trace.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/com/activation.h"
#include "platform/win/thread.h"

namespace {
constexpr char kNotificationTask[] = "Notification task";
}  // namespace

DbNotificationTask::DbNotificationTask() { Start("Db Notification"); }

void DbNotificationTask::Post(DbObjectInfo* info) {
    // A mask such as 0x04 has no bit in 0xF0 and belongs to observers told at once; it is traced
    // but still queued.
    if ((info->GetTypeMask() & 0xF0) == 0) TraceError("WARNING: Inserting internal client into Notification task queue");
    DbTask::Post(info);
}

void DbNotificationTask::Forget(const Subject* subject) {
    Withdraw([subject](const DbObjectInfo* info) { return info->GetSubject() == subject; });
}

void DbNotificationTask::OnThreadStart() {
    joined_apartment_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void DbNotificationTask::OnThreadEnd() {
    // Only a successful join is balanced, and S_FALSE for an apartment already joined counts as
    // one.
    if (joined_apartment_) CoUninitialize();
}

// A failing observer costs its own notification only: the task goes on with
// the next one, whatever was thrown.
void DbNotificationTask::Handle(DbObjectInfo* info) {
    try {
        info->GetSubject()->Notify(info->GetArgument(), info->GetTypeMask());
    } catch (const ExceptionBase& failure) {
        TraceTaskFailure(failure, kNotificationTask);
    } catch (...) {
        TraceUnknownTaskFailure(kNotificationTask);
    }
}

void DbNotificationTask::Discard(DbObjectInfo* info) {
    // The argument is reached through the record, so it has to go first.
    delete info->GetArgument();
    delete info;
}
