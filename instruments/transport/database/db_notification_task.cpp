#include "instruments/transport/database/db_notification_task.h"

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_object_info.h"
#include "instruments/transport/database/task_trace.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/trace.h"
#include "platform/com/activation.h"
#include "platform/win/handle.h"
#include "platform/win/thread.h"

namespace {
constexpr DWORD kWakeInterval = 1000;
constexpr char kTask[] = "Notification task";
}  // namespace

DbNotificationTask::DbNotificationTask(HANDLE stop_event)
    : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), stop_(stop_event) {
    InitializeCriticalSection(&queue_lock_);
    thread_ = quor::win::start_thread("Db Notification", [this] { return Run(); });
}

DbNotificationTask::~DbNotificationTask() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    for (DbObjectInfo* info : queue_) Destroy(info);
    CloseHandle(wake_);
    DeleteCriticalSection(&queue_lock_);
}

void DbNotificationTask::Post(DbObjectInfo* info) {
    if ((info->GetTypeMask() & 0xF0) == 0) TraceError("WARNING: Inserting internal client into Notification task queue");
    {
        quor::win::CriticalSectionLock hold(queue_lock_);
        queue_.push_back(info);
    }
    SetEvent(wake_);
}

bool DbNotificationTask::WaitForEnd(DWORD milliseconds) const {
    return WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0;
}

DWORD DbNotificationTask::Run() {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
        WaitForSingleObject(wake_, kWakeInterval);
        while (DbObjectInfo* info = Take()) Deliver(info);
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    return 0;
}

DbObjectInfo* DbNotificationTask::Take() {
    quor::win::CriticalSectionLock hold(queue_lock_);
    if (queue_.empty()) return nullptr;
    DbObjectInfo* info = queue_.front();
    queue_.pop_front();
    return info;
}

// A failing observer costs its own notification only: the task goes on with
// the next one, whatever was thrown.
void DbNotificationTask::Deliver(DbObjectInfo* info) {
    try {
        info->GetObject()->Notify(info->GetArgument(), info->GetTypeMask());
    } catch (const ExceptionBase& failure) {
        TraceTaskFailure(failure, kTask);
    } catch (...) {
        TraceUnknownTaskFailure(kTask);
    }
    Destroy(info);
}

void DbNotificationTask::Destroy(DbObjectInfo* info) {
    delete info->GetArgument();
    delete info;
}
